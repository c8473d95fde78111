// "QMP with Special BB Mark": "Qualcomm Multiple Partition style" for devices whose bad-block
// mark sits in the main area. With "bad block detection" set, the scan reads the chosen pages of
// every block (default pages 0 and 1) and compares the mark bytes (default the first main-area
// bus word) with 0xFF: a block is bad on a DUT when any mark byte of any of these pages differs.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/debug.h"
#include "schemes/partition/BBMgr_QualcommMPF.h"

namespace {

constexpr const char* kFile = "BBMgr_QMPwithSpecialBBM";
constexpr const char* kWidthText = "DEVICE WIDTH not supported!\n";

class BBMgr_QMP_spBBM : public BBMgr_QualcommMPF {
 public:
  explicit BBMgr_QMP_spBBM(const BB_SCHEME_PARAMS& params);
  ~BBMgr_QMP_spBBM() override;

  void Initialize() override;
  BB_MARK_STYLE_E BB_QueryStyle() override { return BBMARK_PAGECHECK; }
  int BB_InitialHandleBBMark() override;
  int BB_MarkQueryPage(int index, int block, int& page, u16* expect, u16* mask) override;
  u16 BB_MarkAnalyzePageResult(int index, int block, u16* result) override;
  int BB_MarkGetNumPages(int) override { return m_bbm_pages; }
  bool BB_GetBadBlockInfo(u8* info) override;

 private:
  // Reads an optional location parameter into member when accepted(value).
  template <class Accept>
  void ReadLocation(const char* name, u16& member, u16 preset, Accept accepted);
  // Bus words of the mark: a byte each on an 8-bit bus, two bytes each on a 16-bit bus.
  u32 MarkWords() const { return (m_bbm_bytes + m_dev_word_size - 1) / m_dev_word_size; }

  u8* m_BBTable = nullptr;  // per block, bit d: the page check found the block bad on DUT d
  u16 m_bbm_page = 0;       // first page examined
  u16 m_bbm_pages = 2;      // pages examined from m_bbm_page on
  u16 m_bbm_pos = 0;        // first main-area bus word of the mark
  u16 m_bbm_bytes = 0;      // bytes of the mark
};

}  // namespace

BBMgr_QMP_spBBM::BBMgr_QMP_spBBM(const BB_SCHEME_PARAMS& params) : BBMgr_QualcommMPF(params) {
  dbgprintf("BBMgr_QMP_spBBM construct\n");
}

BBMgr_QMP_spBBM::~BBMgr_QMP_spBBM() {
  dbgprintf("BBMgr_QMP_spBBM Destruct()\n");
  delete[] m_BBTable;
  m_BBTable = nullptr;
}

template <class Accept>
void BBMgr_QMP_spBBM::ReadLocation(const char* name, u16& member, u16 preset, Accept accepted) {
  member = preset;
  u32 value = 0;
  if (m_prog_api_p->SFValueGet(name, &value) != 0 && accepted(value))
    member = static_cast<u16>(value);
}

void BBMgr_QMP_spBBM::Initialize() {
  dbgprintf("BBMgr_QMP_spBBM Initialize()\n");
  BBMgr_QualcommMPF::Initialize();
  if (m_BBTable == nullptr) {
    m_BBTable = new (std::nothrow) u8[m_dev_blocks];
    if (m_BBTable == nullptr)
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
                 "Not Enough Available Memory., NULL == m_BBTable\n");
    std::memset(m_BBTable, 0, m_dev_blocks);
  }

  ReadLocation("BBM location Page within Block", m_bbm_page, 0,
               [&](u32 v) { return v < m_pages_per_blk; });
  ReadLocation("BBM location Pages", m_bbm_pages, 2,
               [&](u32 v) { return v <= m_pages_per_blk - m_bbm_page; });
  // The default two pages from the last page of a block would read past the block.
  m_bbm_pages = static_cast<u16>(std::min<u32>(m_bbm_pages, m_pages_per_blk - m_bbm_page));
  ReadLocation("BBM location in Main Area", m_bbm_pos, 0,
               [&](u32 v) { return v < m_main_size; });
  ReadLocation("BBM bytes in Main Area", m_bbm_bytes, static_cast<u16>(m_dev_word_size),
               [&](u32 v) { return v <= (m_main_size - m_bbm_pos) * m_dev_word_size; });

  char line[128];
  m_prog_api_p->EvtLogPost("If use the BBM specified BBM detection, then:\n");
  std::snprintf(line, sizeof line,
                "BB location in Main Area: #%d(byte or word, depends on device, 0 based), takes "
                "#%d bytes\n",
                static_cast<int>(m_bbm_pos), static_cast<int>(m_bbm_bytes));
  m_prog_api_p->EvtLogPost(line);
  std::snprintf(line, sizeof line, "In page #%d to #%d, (0 based) of each block\n",
                static_cast<int>(m_bbm_page), static_cast<int>(m_bbm_page + m_bbm_pages - 1));
  m_prog_api_p->EvtLogPost(line);
  m_prog_api_p->EvtLogPost("----------------------------------------------\n");
}

int BBMgr_QMP_spBBM::BB_InitialHandleBBMark() {
  if (m_BBTable != nullptr) std::memset(m_BBTable, 0, m_dev_blocks);
  return 1;
}

int BBMgr_QMP_spBBM::BB_MarkQueryPage(int index, int, int& page, u16* expect, u16* mask) {
  page = m_bbm_page + index;
  for (u32 k = 0; k < m_main_size; ++k) {
    expect[k] = 0xFFFF;
    mask[k] = 0xFFFF;
  }
  if (m_dev_word_size == 1) {
    // The byte of each mark word is compared with 0xFF.
    for (u32 k = 0; k < m_bbm_bytes; ++k) mask[m_bbm_pos + k] = 0xFF00;
  } else if (m_dev_word_size == 2) {
    // Whole words; an odd last byte compares the low byte of its word only.
    for (u32 k = 0; k < m_bbm_bytes; k += 2)
      mask[m_bbm_pos + k / 2] = k + 1 == m_bbm_bytes ? 0xFF00 : 0;
  } else {
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, kWidthText);
  }
  return 1;
}

u16 BBMgr_QMP_spBBM::BB_MarkAnalyzePageResult(int, int block, u16* result) {
  if (m_dev_word_size != 1 && m_dev_word_size != 2)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, kWidthText);
  u16 bits = 0;
  for (u32 w = 0; w < MarkWords(); ++w) bits = static_cast<u16>(bits | result[m_bbm_pos + w]);
  bits &= 0xF;
  if (m_BBTable != nullptr && block >= 0 && static_cast<u32>(block) < m_dev_blocks)
    m_BBTable[block] = static_cast<u8>(m_BBTable[block] | bits);
  return bits;
}

bool BBMgr_QMP_spBBM::BB_GetBadBlockInfo(u8* info) {
  if (m_BBTable == nullptr) return false;
  std::memcpy(info, m_BBTable, m_dev_blocks);
  return true;
}

BB_SCHEME_REGISTER(0xDB, "QMP with Special BB Mark", kFile, &BadBlockMgr::New<BBMgr_QMP_spBBM>);
