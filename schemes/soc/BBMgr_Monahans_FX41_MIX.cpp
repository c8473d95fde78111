#include "schemes/soc/BBMgr_Monahans_FX41_MIX.h"

#include <cstdio>

#include "bbm/SchemeComposite.h"
#include "platform/debug.h"
#include "schemes/reserve_fs/FlashFXBMP.h"

namespace {
const char kFile[] = "BBMgr_Monahans_FX41_MIX";
constexpr u32 kMainBytes = 2048;
constexpr u32 kDefaultMonahansBlocks = 6;
constexpr u32 kNoBlock = 0xFFFFFFFFu;
}  // namespace

BBMgr_Monahans_FX41_MIX::BBMgr_Monahans_FX41_MIX(const BB_SCHEME_PARAMS& params)
    : BadBlockMgr(params),
      m_pMonahansMgr(nullptr),
      m_pFx41Mgr(nullptr),
      m_MonahansBlocks(kDefaultMonahansBlocks),
      m_ReservedBlocks(kDefaultMonahansBlocks - 1),
      m_record(params) {}

BBMgr_Monahans_FX41_MIX::~BBMgr_Monahans_FX41_MIX() {
  dbgprintf("BBMgr_Monahans_FX41_MIX: dtor\n");
  // The pool takes its blocks back in either order.
  SchemeComposite::Delete(m_pMonahansMgr);
  SchemeComposite::Delete(m_pFx41Mgr);
}

BadBlockMgr* BBMgr_Monahans_FX41_MIX::Construct(BB_SCHEME_PARAMS* params, int id) {
  return SchemeComposite::Construct(params, id, kFile);
}

// ---------------------------------------------------------------- set-up

void BBMgr_Monahans_FX41_MIX::Initialize() {
  dbgprintf("BBMgr_Monahans_FX41_MIX::Initialize () m_dev_word_size = #%dByte\n",
            static_cast<int>(m_dev_word_size));
  BadBlockMgr::Initialize();
  if (m_mainarea_sz_bytes != kMainBytes)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
               "Only 2048 page devices supportted by this BBM now");

  m_MonahansBlocks = kDefaultMonahansBlocks;
  m_prog_api_p->SFValueGet("MONFX41_MIX: Monahans blocks", &m_MonahansBlocks);
  m_ReservedBlocks = m_MonahansBlocks - 1;
  m_prog_api_p->SFValueGet("MON: Number of Reserved blocks", &m_ReservedBlocks);
  char line[200];
  std::snprintf(line, sizeof line,
                "Monahans Managed Area takes #%d blocks(in the front of the chip) and reserved #%d "
                "blocks for BB(at the end of the chip)\n",
                static_cast<int>(m_MonahansBlocks), static_cast<int>(m_ReservedBlocks));
  m_prog_api_p->EvtLogPost(line);
  // The FlashFX area is what the two Monahans areas leave of the device and of the image.
  const u64 outside = u64{m_MonahansBlocks} + m_ReservedBlocks;
  if (outside >= m_dev_blocks)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
               "Monahans blocks and reserved blocks exceed the device size!");
  if (outside >= m_img_blocks)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
               "Monahans blocks and reserved blocks exceed the image size!");

  BB_SCHEME_PARAMS params = m_record;
  if (m_pMonahansMgr == nullptr) m_pMonahansMgr = Construct(&params, kMonahansId);
  if (m_pFx41Mgr == nullptr) {
    BB_SCHEME_PARAMS fx = m_record;
    fx.dev_blocks = m_dev_blocks - static_cast<u32>(outside);
    fx.img_blocks = m_img_blocks - static_cast<u32>(outside);
    m_pFx41Mgr = Construct(&fx, kFx41Id);
  }
  if (m_pMonahansMgr == nullptr)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Monahans not contructed");
  m_pMonahansMgr->Initialize();
  m_pMonahansMgr->NewImageDataNotify();
  if (m_pFx41Mgr == nullptr) ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "FX41 not contructed");
  m_pFx41Mgr->Initialize();
  m_pFx41Mgr->NewImageDataNotify();

  const u32 l = FirstMapBlock();
  m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, l, true);
  m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, l + 1, true);
  m_prog_api_p->BlockFlagsCommit();
}

u32 BBMgr_Monahans_FX41_MIX::FirstMapBlock() const {
  return m_MonahansBlocks + m_pFx41Mgr->NumBlocksProgGet() - 2;
}

u32 BBMgr_Monahans_FX41_MIX::NumBlocksProgGet() {
  u32 n = m_pFx41Mgr->NumBlocksProgGet() + m_MonahansBlocks;
  if (m_dev_blocks < n) n = m_dev_blocks;
  if (m_img_blocks < n) n = m_img_blocks;
  return n;
}

int BBMgr_Monahans_FX41_MIX::QueryExpOnChipECCState(int block) {
  return static_cast<u32>(block) >= m_MonahansBlocks ? 0xF : 0;
}

// ---------------------------------------------------------------- the scan

void BBMgr_Monahans_FX41_MIX::NewDevicesNotify() {
  BadBlockMgr::NewDevicesNotify();
  m_pMonahansMgr->NewDevicesNotify();
  m_pFx41Mgr->NewDevicesNotify();
}

int BBMgr_Monahans_FX41_MIX::ReportBadBlock(u16 dut_mask, u32 block) {
  int result = BadBlockMgr::ReportBadBlock(dut_mask, block);
  if (result != 0) return result;
  result = m_pMonahansMgr->ReportBadBlock(dut_mask, block);
  if (block >= m_MonahansBlocks && block < m_dev_blocks - m_ReservedBlocks)
    result = m_pFx41Mgr->ReportBadBlock(dut_mask, block - m_MonahansBlocks);
  return result;
}

bool BBMgr_Monahans_FX41_MIX::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  if (m_pMonahansMgr->BadBlocksReadNotify()) return true;
  return m_pFx41Mgr->BadBlocksReadNotify();
}

// ---------------------------------------------------------------- translation and pages

void BBMgr_Monahans_FX41_MIX::BlockNumTranslate(u32 block, u32 phys[4]) {
  for (u32 d = 0; d < kMaxSockets; ++d) phys[d] = block;
  if (block < m_MonahansBlocks) {
    m_pMonahansMgr->BlockNumTranslate(block, phys);
  } else if (block < m_dev_blocks - m_ReservedBlocks) {
    m_pFx41Mgr->BlockNumTranslate(block - m_MonahansBlocks, phys);
    // A socket the FlashFX area has no block for keeps none (no wrap into the Monahans area).
    for (u32 d = 0; d < kMaxSockets; ++d)
      if (phys[d] != kNoBlock) phys[d] += m_MonahansBlocks;
    if (block >= FirstMapBlock())
      dbgprintf("BlockNumTranslate blk = %d translated_block_nums[0] = %d\n",
                static_cast<int>(block), static_cast<int>(phys[0]));
  } else {
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "BlockNumTranslate() blk over range!");
  }
}

void BBMgr_Monahans_FX41_MIX::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                          ImagePageInfo& window) {
  if (block >= NumBlocksProgGet() || page >= m_pages_per_blk)
    ErrorRaise(ALG_ERR_RANGE, __LINE__, kFile, nullptr);
  mode = DATA_MODE_COMMON;
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  if (block < FirstMapBlock() || page != 0) {
    m_pMonahansMgr->PageDataGet(block, page, mode, data, window);
    return;
  }
  if (block >= m_dev_blocks - m_ReservedBlocks)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "PageDataGet() block_num over range!");
  // 0xD2 hands out its own per-socket BMP pages for page 0 of a map block.
  m_pFx41Mgr->PageDataGet(block - m_MonahansBlocks, 0, mode, data, window);
  FlashFXBMP::TagMapPages(*this, mode, data);
}

BB_SCHEME_REGISTER(0xEC, "Monahans_FX41_MIX", kFile, &BadBlockMgr::New<BBMgr_Monahans_FX41_MIX>);
