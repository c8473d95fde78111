#include "schemes/partition/BBMgr_QualcommMPF_21_FX4.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bbm/SchemeComposite.h"
#include "platform/debug.h"
#include "schemes/reserve_fs/FlashFXBMP.h"

namespace {

constexpr const char* kFile = "BBMgr_QualcommMPF_21_FX4";
constexpr int kQMP21 = 0x73;
constexpr int kFX41 = 0xD2;
constexpr u32 kMainBytes = 2048;
constexpr u32 kNoBlock = 0xFFFFFFFFu;

}  // namespace

BBMgr_QualcommMPF_21_FX4::BBMgr_QualcommMPF_21_FX4(const BB_SCHEME_PARAMS& params)
    : BadBlockMgr(params), m_record(params) {}

BBMgr_QualcommMPF_21_FX4::~BBMgr_QualcommMPF_21_FX4() {
  dbgprintf("BBMgr_QualcommMPF_21_FX4: dtor\n");
  SchemeComposite::Delete(m_pFXMgr);
  SchemeComposite::Delete(m_pQMPMgr);
}

BadBlockMgr* BBMgr_QualcommMPF_21_FX4::Construct(BB_SCHEME_PARAMS* params, int id) {
  return SchemeComposite::Construct(params, id, kFile);
}

void BBMgr_QualcommMPF_21_FX4::Initialize() {
  dbgprintf("BBMgr_QualcommMPF_21_FX4::Initialize () m_dev_word_size = #%dByte\n",
            static_cast<int>(m_dev_word_size));
  BadBlockMgr::Initialize();
  if (m_mainarea_sz_bytes != kMainBytes)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
               "Only 2048 page devices supportted by this BBM now");

  u32 partitions = 0;
  SFValueGetPrivate("QMP Max Partitions", &partitions, __LINE__, kFile);
  char name[64];
  std::snprintf(name, sizeof name, "QMP Partition %d Start", static_cast<int>(partitions) - 1);
  SFValueGetPrivate(name, &m_FXstartBlock, __LINE__, kFile);
  SFValueGetPrivate("QMP Data Offset", &m_data_offset, __LINE__, kFile);
  m_data_offset_blks = m_data_offset / ((m_page_size + m_spare_size) * m_pages_per_blk);

  char line[64];
  std::snprintf(line, sizeof line, "m_FXstartBlock= #%d \n", static_cast<int>(m_FXstartBlock));
  m_prog_api_p->EvtLogPost(line);
  dbgprintf("m_dev_blocks= %d\n", static_cast<int>(m_dev_blocks));
  // Behind header blocks the FX data would be fetched from the wrong image blocks and routed onto
  // the map blocks: the FX area's data begin where its blocks begin.
  if (m_data_offset != 0)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "QMP Data Offset must be 0 with a FlashFX area.");
  // The FX area's record counts its blocks to the device's and the image's end.
  if (m_FXstartBlock >= m_dev_blocks || m_FXstartBlock >= m_img_blocks)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
               "FlashFX area start is beyond the device or the image.");

  if (m_pQMPMgr == nullptr) {
    BB_SCHEME_PARAMS whole = m_record;
    m_pQMPMgr = Construct(&whole, kQMP21);
  }
  if (m_pFXMgr == nullptr) {
    BB_SCHEME_PARAMS area = m_record;
    area.dev_blocks = m_dev_blocks - m_FXstartBlock;
    area.img_blocks = m_img_blocks - m_FXstartBlock;
    m_pFXMgr = Construct(&area, kFX41);
  }

  if (m_pQMPMgr == nullptr)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "QualcommMPF V2.1 not contructed");
  m_pQMPMgr->Initialize();
  m_pQMPMgr->NewImageDataNotify();
  if (m_pFXMgr == nullptr) ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "FX41 not contructed");
  // The FlashFX set-up selects its two map blocks by its own numbers, that is at device blocks
  // of the v2.1 area: they get back the selection the v2.1 manager left them.
  std::vector<u8> selected(m_dev_blocks);
  for (u32 b = 0; b < m_dev_blocks; ++b)
    selected[b] = m_prog_api_p->BlockFlagGet(BLKFLAG_PROGRAM, b) ? 1 : 0;
  m_pFXMgr->Initialize();
  m_pFXMgr->NewImageDataNotify();

  const u32 n = m_pFXMgr->NumBlocksProgGet();
  for (u32 b = n - 2; b < n; ++b)
    if (b < m_dev_blocks) m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, b, selected[b] != 0);
  for (u64 b = u64{m_FXstartBlock} + n - 2; b < u64{m_FXstartBlock} + n; ++b)
    if (b < m_dev_blocks) m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, static_cast<u32>(b), true);
  m_prog_api_p->BlockFlagsCommit();
}

void BBMgr_QualcommMPF_21_FX4::NewDevicesNotify() {
  BadBlockMgr::NewDevicesNotify();
  if (m_pQMPMgr != nullptr) m_pQMPMgr->NewDevicesNotify();
  if (m_pFXMgr != nullptr) m_pFXMgr->NewDevicesNotify();
}

int BBMgr_QualcommMPF_21_FX4::ReportBadBlock(u16 dut_mask, u32 block) {
  const int result = BadBlockMgr::ReportBadBlock(dut_mask, block);
  if (result != 0) return result;
  if (block < m_FXstartBlock)
    return m_pQMPMgr != nullptr ? m_pQMPMgr->ReportBadBlock(dut_mask, block) : 0;
  if (block < m_dev_blocks)
    return m_pFXMgr != nullptr ? m_pFXMgr->ReportBadBlock(dut_mask, block - m_FXstartBlock) : 0;
  return 0;
}

bool BBMgr_QualcommMPF_21_FX4::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  if (m_pQMPMgr != nullptr && m_pQMPMgr->BadBlocksReadNotify()) return true;
  return m_pFXMgr != nullptr && m_pFXMgr->BadBlocksReadNotify();
}

u32 BBMgr_QualcommMPF_21_FX4::NumBlocksProgGet() {
  const u64 fx = m_pFXMgr != nullptr ? u64{m_pFXMgr->NumBlocksProgGet()} + m_FXstartBlock : 0;
  return static_cast<u32>(std::min<u64>({fx, m_dev_blocks, m_img_blocks}));
}

u32 BBMgr_QualcommMPF_21_FX4::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_QualcommMPF_21_FX4::BlockNumTranslate(u32 block, u32 phys[4]) {
  for (u32 d = 0; d < kMaxSockets; ++d) phys[d] = block;
  if (u64{block} < u64{m_FXstartBlock} + m_data_offset_blks) {
    m_pQMPMgr->BlockNumTranslate(block, phys);
    return;
  }
  if (block >= m_dev_blocks)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "BlockNumTranslate() blk over range!");
  const u32 n = m_pFXMgr->NumBlocksProgGet();
  const bool map_block = u64{block} >= u64{m_FXstartBlock} + n - 2;
  const u32 local = (map_block ? block : block - m_data_offset_blks) - m_FXstartBlock;
  m_pFXMgr->BlockNumTranslate(local, phys);
  // A block the FX area does not have on a DUT stays no block.
  const u32 area = m_dev_blocks - m_FXstartBlock;
  for (u32 d = 0; d < kMaxSockets; ++d)
    phys[d] = phys[d] < area ? phys[d] + m_FXstartBlock : kNoBlock;
  if (map_block)
    dbgprintf("BlockNumTranslate blk = %d translated_block_nums[0] = %d\n", static_cast<int>(block),
              static_cast<int>(phys[0]));
}

void BBMgr_QualcommMPF_21_FX4::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                           ImagePageInfo& window) {
  if (block >= NumBlocksProgGet() || page >= m_pages_per_blk)
    ErrorRaise(ALG_ERR_RANGE, __LINE__, kFile, nullptr);
  mode = DATA_MODE_COMMON;
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  const u32 n = m_pFXMgr->NumBlocksProgGet();
  if (u64{block} < u64{m_FXstartBlock} + n - 2 || page != 0) {
    m_pQMPMgr->PageDataGet(block, page, mode, data, window);
    return;
  }
  m_pFXMgr->PageDataGet(block - m_FXstartBlock, 0, mode, data, window);
  FlashFXBMP::TagMapPages(*this, mode, data);
}

int BBMgr_QualcommMPF_21_FX4::QueryExpOnChipECCState(int) { return 0; }

BB_SCHEME_REGISTER(0x117, "Qualcomm V2.1 FlashFXPro 4", kFile,
                   &BadBlockMgr::New<BBMgr_QualcommMPF_21_FX4>);
