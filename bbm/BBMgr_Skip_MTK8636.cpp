// "Skip MTK8636": "Skip Bad Blocks" for devices whose bad-block marker sits in the middle of the
// main area (bytes 1024 and 1025 of a 2048 + 64 byte page, pages 0 and 1). With "bad block
// detection" set, the power-up scan reads those pages and this scheme judges them. x8 devices
// with 2048 + 64 byte pages only.
#include <cstring>
#include <new>

#include "bbm/BBMgr_Skip.h"
#include "bbm/SkipCommon.h"
#include "host/LM_Phapi.h"
#include "platform/debug.h"

namespace {
const char kFile[] = "BBMgr_Skip_MTK8636";
constexpr int kCheckPages = 2;

class BBMgr_Skip_MTK8636 : public BBMgr_Skip {
 public:
  explicit BBMgr_Skip_MTK8636(const BB_SCHEME_PARAMS& params);
  ~BBMgr_Skip_MTK8636() override;

  void Initialize() override;
  BB_MARK_STYLE_E BB_QueryStyle() override;
  // Clears the per-block bad-DUT bytes at the start of every scan.
  int BB_InitialHandleBBMark() override;
  // Page `index`; only the low byte of the two marker bytes is compared, with 0x00.
  int BB_MarkQueryPage(int index, int block, int& page, u16* expect, u16* mask) override;
  // An active DUT on which either marker byte read 0x00 has the block bad.
  u16 BB_MarkAnalyzePageResult(int index, int block, u16* result) override;
  int BB_MarkGetNumPages(int block) override;
  // Hands over the bytes the page checks collected.
  bool BB_GetBadBlockInfo(u8* info) override;

  // Word position of the first marker byte.
  u32 MarkPosition() const { return m_mainarea_sz_bytes / 2; }

  u8* m_pBadBlockInfo = nullptr;  // m_dev_blocks bytes, bit d = DUT d has the block bad
};

}  // namespace

BBMgr_Skip_MTK8636::BBMgr_Skip_MTK8636(const BB_SCHEME_PARAMS& params)
    : BBMgr_Skip(params) {
  dbgprintf("BBMgr_Skip_MTK8636: Ctor\n");
}

BBMgr_Skip_MTK8636::~BBMgr_Skip_MTK8636() {
  dbgprintf("BBMgr_Skip_MTK8636: dtor\n");
  delete[] m_pBadBlockInfo;
  m_pBadBlockInfo = nullptr;
}

void BBMgr_Skip_MTK8636::Initialize() {
  BadBlockMgr::Initialize();
  if (m_pBadBlockInfo == nullptr) {
    m_pBadBlockInfo = new (std::nothrow) u8[m_dev_blocks];
    if (m_pBadBlockInfo == nullptr)
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Not Enough Available Memory.");
    std::memset(m_pBadBlockInfo, 0, m_dev_blocks);
  }
  dbgprintf("BBMARKPOS1 = 0x%d\n", static_cast<int>(MarkPosition()));
  dbgprintf("BBMARKPOS2 = 0x%d\n", static_cast<int>(MarkPosition() + 1));
  if (m_dev_word_size != 1)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Current only support 8 bit device.");
  if (m_page_size != 2048 || m_spare_size != 64)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Current only support 2048+64 8bit.");
}

BB_MARK_STYLE_E BBMgr_Skip_MTK8636::BB_QueryStyle() { return BBMARK_PAGECHECK; }

int BBMgr_Skip_MTK8636::BB_InitialHandleBBMark() {
  if (m_pBadBlockInfo != nullptr) std::memset(m_pBadBlockInfo, 0, m_dev_blocks);
  return 1;
}

int BBMgr_Skip_MTK8636::BB_MarkGetNumPages(int) { return kCheckPages; }

int BBMgr_Skip_MTK8636::BB_MarkQueryPage(int index, int, int& page, u16* expect, u16* mask) {
  page = index;
  for (u32 i = 0; i < m_total_size; ++i) mask[i] = 0xFFFF;
  const u32 p = MarkPosition();
  for (u32 i = p; i < p + 2 && i < m_total_size; ++i) {
    expect[i] = 0x0000;
    mask[i] = 0xFF00;
  }
  return 1;
}

u16 BBMgr_Skip_MTK8636::BB_MarkAnalyzePageResult(int, int block, u16* result) {
  const u16 active = ::ActiveDUTMaskGet() & 0xFF;
  const u32 p = MarkPosition();
  if (p + 1 >= m_total_size) return 0;
  const u16 bad = static_cast<u16>((active & ~result[p]) | (active & ~result[p + 1]));
  if (bad != 0 && m_pBadBlockInfo != nullptr && block >= 0 &&
      static_cast<u32>(block) < m_dev_blocks)
    m_pBadBlockInfo[block] |= static_cast<u8>(bad);
  return 0;
}

bool BBMgr_Skip_MTK8636::BB_GetBadBlockInfo(u8* info) {
  if (m_pBadBlockInfo == nullptr) return false;
  std::memcpy(info, m_pBadBlockInfo, m_dev_blocks);
  return true;
}

BB_SCHEME_REGISTER(0x122, "Skip MTK8636", "BBMgr_Skip_MTK8636",
                   &BadBlockMgr::New<BBMgr_Skip_MTK8636>);
