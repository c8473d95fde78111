// "BBM_ReadBack": reads devices back into the image (read job, load master). A window of device
// blocks goes either to the same image blocks or, moved, to image block 0 on; the pages of bad
// blocks are left out unless the job asks to read them. The job may impose its own bad-block mark
// (spare position and style) for the power-up scan.
#include <cstdio>

#include "bbm/SkipCommon.h"
#include "platform/debug.h"

namespace {

const char kFile[] = "BBMgr_ReadBack";

const char kReadBad[] = "BBM RB: Read Bad Blocks";
const char kMove[] = "BBM RB: Move Read Blocks";
const char kFrom[] = "BBM RB: Read Chip Blocks From";
const char kTotal[] = "BBM RB: Total Read Blocks";
const char kMarkStyle[] = "BBM RB: BB Mark Style";
const char kMarkLocation[] = "BBM RB: BB Mark Location";

const char kBanner[] = "\n!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n";
const char kBannerEnd[] = "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n\n";

class BBMgr_ReadBack : public BadBlockMgr {
 public:
  using BadBlockMgr::BadBlockMgr;
  ~BBMgr_ReadBack() override;

  void Initialize() override;
  // Every DUT gets the chip block; unless bad blocks are read, a DUT that lists it bad gets 0.
  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  u32 NumBlocksProgGet() override;
  u32 NumBlocksReadGet() override;
  // All four pointers = PageDataGetRead's page (null: the page is left out).
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  // The page's place in the window, or null outside the read window or on a bad chip block.
  void PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) override;
  // No socket ever fails here.
  bool BadBlocksReadNotify() override;
  bool HasSpecialBBmark() override;
  u16* GetSpecialBBmark() override;

  bool m_bReadBadBlocks = false;
  bool m_bMoveReadBlocks = false;
  u32 m_ReadFromBlock = 0;
  u32 m_ReadTotalBlocks = 0;
  bool m_bDefaultBBMark = true;
  SpecialBBmarkTable m_bbmark_table;  // built when the job names a mark style

  // Device block that image block `logical` reads.
  u32 ChipBlock(u32 logical) const;
  void MarkTableBuild(u32 style);
};

}  // namespace

BBMgr_ReadBack::~BBMgr_ReadBack() {
  dbgprintf("BBMgr_ReadBack: dtor\n");
  m_bbmark_table.Release();
}

void BBMgr_ReadBack::Initialize() {
  FlashProgAPI* api = m_prog_api_p;
  api->EvtLogPost("BBMgr_ReadBack::Initialize()\n");
  api->EvtLogPost(kBanner);
  api->EvtLogPost("This BBM can only be used for 'Load Master' or 'Read Job'\n");
  api->EvtLogPost(
      "If you machine get dead while read or verify, Please ask Velkor Algo Engineer\n");
  api->EvtLogPost(
      "wether the algo had handled the NULL return of data_p of PageDataGet() and "
      "PageDataGetRead() properly\n");
  api->EvtLogPost("\nAnd, it's prefered to close the 'partial download' feature\n");
  api->EvtLogPost(kBannerEnd);

  BadBlockMgr::Initialize();

  m_bReadBadBlocks = false;
  m_bMoveReadBlocks = false;
  m_ReadFromBlock = 0;
  m_ReadTotalBlocks = m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks;
  m_bDefaultBBMark = true;
  m_bbmark_table.Release();

  u32 v = 0;
  if (api->SFValueGet(kReadBad, &v) != 0) m_bReadBadBlocks = v != 0;
  if (api->SFValueGet(kMove, &v) != 0) m_bMoveReadBlocks = v != 0;
  if (api->SFValueGet(kFrom, &v) != 0) {
    const u32 limit = m_bMoveReadBlocks ? m_dev_blocks : m_ReadTotalBlocks;
    m_ReadFromBlock = v < limit ? v : 0;
  }
  // Sums in 64 bits: a huge total must not wrap into an accepted one.
  const u64 from = m_ReadFromBlock;
  if (api->SFValueGet(kTotal, &v) != 0) {
    if (m_bMoveReadBlocks) {
      m_ReadTotalBlocks = (v != 0 && v <= m_img_blocks && v + from <= m_dev_blocks)
                              ? v
                              : m_dev_blocks - m_ReadFromBlock;
      if (m_ReadTotalBlocks > m_img_blocks) m_ReadTotalBlocks = m_img_blocks;
    } else {
      m_ReadTotalBlocks =
          (v != 0 && v + from <= m_ReadTotalBlocks) ? v : m_ReadTotalBlocks - m_ReadFromBlock;
    }
  }
  // A moved window never reaches past the device's last block.
  if (m_bMoveReadBlocks && from + m_ReadTotalBlocks > m_dev_blocks)
    m_ReadTotalBlocks = m_dev_blocks - m_ReadFromBlock;

  if (api->SFValueGet(kMarkStyle, &v) != 0) {
    m_bDefaultBBMark = v == 0;
    if (v != 0) MarkTableBuild(v);
  }

  char text[160];
  api->EvtLogPost("\nAccording the default settings and/or the special feature settings, \n");
  api->EvtLogPost("This BBM will work as below information: \n");
  if (m_bReadBadBlocks) {
    api->EvtLogPost(
        "As enabled to read the bad block, Please pay attention to the below settings:\n");
    api->EvtLogPost(
        "___1st, If it's a OneNand device, please disable the 'Spare Area' and 'Hardware ECC';\n");
    api->EvtLogPost("___2nd, Verify may have errors because of the error-bits;\n\n");
  }
  const int first = static_cast<int>(m_ReadFromBlock);
  const int last = static_cast<int>(m_ReadFromBlock + m_ReadTotalBlocks - 1);
  std::snprintf(text, sizeof text,
                "Only blocks #%dth ~ #%dth of the chip will be read and other location of the "
                "image file is meaningless\n",
                first, last);
  api->EvtLogPost(text);
  if (m_bMoveReadBlocks)
    std::snprintf(text, sizeof text,
                  "#%dth ~ #%dth blocks of the chip will located from 0th ~ #%dth blocks of the "
                  "image file.\n",
                  first, last, static_cast<int>(m_ReadTotalBlocks - 1));
  else
    std::snprintf(text, sizeof text,
                  "#%dth ~ #%dth blocks of the chip will located at the same location of the "
                  "image file.\n",
                  first, last);
  api->EvtLogPost(text);
  api->EvtLogPost(
      "\nPlease Note that this BBM may automatically adjust some parameters if you settings "
      "had been over range!\n");
}

void BBMgr_ReadBack::MarkTableBuild(u32 style) {
  u32 location = 0;
  if (m_prog_api_p->SFValueGet(kMarkLocation, &location) == 0)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "'BBM RB: BB Mark Location' missed");
  if (location >= m_spare_size)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "'BBM RB: BB Mark Location' has bad value");
  // One entry per spare word, the end code after the last, and room to spare.
  const u32 entries = m_spare_size + 10;
  m_bbmark_table.CreateOrRaise(m_prog_api_p, entries, kFile, __LINE__);
  m_bbmark_table.Set(location, static_cast<u16>(style));
  for (u32 i = location + 1; i <= m_spare_size; ++i) m_bbmark_table.Set(i, SPBBM_END);
  char text[96];
  std::snprintf(text, sizeof text, "BB mark located at #%dth of spare area, style is 0x%X\n",
                static_cast<int>(location), style);
  m_prog_api_p->EvtLogPost(text);
}

u32 BBMgr_ReadBack::ChipBlock(u32 logical) const {
  return m_bMoveReadBlocks ? logical + m_ReadFromBlock : logical;
}

void BBMgr_ReadBack::BlockNumTranslate(u32 logical, u32 phys[4]) {
  const u32 chip = ChipBlock(logical);
  for (u32 d = 0; d < kMaxSockets; ++d) {
    phys[d] = chip;
    if (!m_bReadBadBlocks && bbm::BadList::Of(*this, d).Has(chip)) {
      dbgprintf("BlockNumTranslate Bad block at dut #%d, block #%d\n", static_cast<int>(d),
                static_cast<int>(logical));
      phys[d] = 0;
    }
  }
}

u32 BBMgr_ReadBack::NumBlocksProgGet() {
  if (m_bMoveReadBlocks) return m_ReadTotalBlocks;
  return m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks;
}

u32 BBMgr_ReadBack::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_ReadBack::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                 ImagePageInfo& window) {
  mode = DATA_MODE_COMMON;
  u8* p = nullptr;
  PageDataGetRead(block, page, p, window);
  for (int d = 0; d < 4; ++d) data[d] = p;
}

void BBMgr_ReadBack::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) {
  const u32 offset = (block * m_pages_per_blk + page) * m_page_sz_bytes - window.img_offset_lo;
  const u64 last = static_cast<u64>(offset) + m_page_sz_bytes - 1;
  if (last > static_cast<u64>(window.end_data_p - window.beg_data_p))
    ErrorRaise(ALG_ERR_RANGE, __LINE__, kFile, nullptr);
  data = window.beg_data_p + offset;

  if (m_bMoveReadBlocks) {
    if (block >= m_ReadTotalBlocks) {
      data = nullptr;
      if (page == 0) dbgprintf("PageDataGetRead Block #%d over range B\n", static_cast<int>(block));
    }
  } else if (block < m_ReadFromBlock ||
             block >= static_cast<u64>(m_ReadFromBlock) + m_ReadTotalBlocks) {
    data = nullptr;
    if (page == 0) dbgprintf("PageDataGetRead Block #%d over range A\n", static_cast<int>(block));
  }

  if (m_bReadBadBlocks || data == nullptr) return;
  const u32 chip = ChipBlock(block);
  for (u32 d = 0; d < kMaxSockets; ++d) {
    if (!bbm::BadList::Of(*this, d).Has(chip)) continue;
    data = nullptr;
    if (page == 0)
      dbgprintf("PageDataGetRead Bad block at dut #%d, block #%d\n", static_cast<int>(d),
                static_cast<int>(block));
    return;
  }
}

bool BBMgr_ReadBack::BadBlocksReadNotify() { return false; }

bool BBMgr_ReadBack::HasSpecialBBmark() { return !m_bDefaultBBMark; }

u16* BBMgr_ReadBack::GetSpecialBBmark() { return m_bbmark_table.Get(); }

BB_SCHEME_REGISTER(0x8C, "BBM_ReadBack", "BBMgr_ReadBack", &BadBlockMgr::New<BBMgr_ReadBack>);
