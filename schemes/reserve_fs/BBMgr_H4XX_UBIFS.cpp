#include "schemes/reserve_fs/BBMgr_H4XX_UBIFS.h"

#include "platform/debug.h"

namespace {
const char kFile[] = "BBMgr_H4XX_UBIFS";
}  // namespace

BBMgr_H4XX_UBIFS::BBMgr_H4XX_UBIFS(u32 dev_blocks, u32 img_blocks, u32 pages_per_block,
                                   u32 blk_bad_max, u32 main_words, u32 spare_words,
                                   FlashProgAPI* prog_api_p, u8 data_width, u32 die_avail_start,
                                   u32 die_data_start, u32 die_avail_end, u32 die_data_end,
                                   u32 whole_avail_size, u32 bb_mark_offset)
    : BBMgr_H4XX_UBIFS(Options{kFile, "BBMgr_H4XX_UBIFS", kTemplateStride, SPARE_END_ASSERT},
                       dev_blocks, img_blocks, pages_per_block, blk_bad_max, main_words,
                       spare_words, prog_api_p, data_width, die_avail_start, die_data_start,
                       die_avail_end, die_data_end, whole_avail_size, bb_mark_offset) {}

BBMgr_H4XX_UBIFS::BBMgr_H4XX_UBIFS(const Options& opt, u32 dev_blocks, u32 img_blocks,
                                   u32 pages_per_block, u32 blk_bad_max, u32 main_words,
                                   u32 spare_words, FlashProgAPI* prog_api_p, u8 data_width,
                                   u32 die_avail_start, u32 die_data_start, u32 die_avail_end,
                                   u32 die_data_end, u32 whole_avail_size, u32 bb_mark_offset)
    : BBMgr_UBIFSMPF(opt, dev_blocks, img_blocks, pages_per_block, blk_bad_max, main_words,
                     spare_words, prog_api_p, data_width, die_avail_start, die_data_start,
                     die_avail_end, die_data_end, whole_avail_size, bb_mark_offset),
      blankdatacheck(0),
      currentblocknum(0) {}

BBMgr_H4XX_UBIFS::~BBMgr_H4XX_UBIFS() {}

BadBlockMgr* BBMgr_H4XX_UBIFS::Construct(BB_SCHEME_PARAMS* p) {
  return SkipCommon::New<BBMgr_H4XX_UBIFS>(p);
}

void BBMgr_H4XX_UBIFS::InitializeLayout() {
  dbgprintf("%s::Initialize\n", m_opt.name);
  BadBlockMgr::Initialize();
  blankdatacheck = 0;
  currentblocknum = 0;
  dbgprintf("blankdatacheck == %d, currentblocknum == %d\n", static_cast<int>(blankdatacheck),
            static_cast<int>(currentblocknum));
  ReadImageHeader();
  SelectBlocks();
  AllocateMaps();
}

void BBMgr_H4XX_UBIFS::PrintBlankInfo() const {
  for (u32 i = 0; i < kMaxPartitions; ++i)
    dbgprintf("m_Blank_info[%d] start = %d, end = %d\n", static_cast<int>(i),
              static_cast<int>(m_Blank_info[i].dwSt), static_cast<int>(m_Blank_info[i].dwEnd));
}

void BBMgr_H4XX_UBIFS::Initialize() {
  InitializeLayout();
  ReadTemplatePages();
  PrintBlankInfo();
  dbgprintf("UBI Loading complite\n");
  AllocateBlankPage();
}

void BBMgr_H4XX_UBIFS::BlockNumTranslate(u32 logical, u32 phys[4]) {
  BBMgr_UBIFSMPF::BlockNumTranslate(logical, phys);
  if (logical + 10 > m_tot_img_blks && logical < m_tot_img_blks)
    for (u32 d = 0; d < kMaxSockets; ++d)
      dbgprintf("skt = %d, blk = %d, actual blk = %d\n", static_cast<int>(d),
                static_cast<int>(logical), static_cast<int>(phys[d]));
}

bool BBMgr_H4XX_UBIFS::BadBlocksReadNotify() {
  const bool stop = BBMgr_UBIFSMPF::BadBlocksReadNotify();
  blankdatacheck = 0;
  currentblocknum = 0;
  return stop;
}

void BBMgr_H4XX_UBIFS::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                   ImagePageInfo& window) {
  mode = DATA_MODE_COMMON;
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  const u32 p = PageBytes();

  if (block < m_tot_real_img_blks) {
    const u32 i = UbiDataPartitionOf(block);
    if (i >= kMaxPartitions) return;
    if (currentblocknum != block) {
      currentblocknum = 0;
      blankdatacheck = 0;
    }
    if (page == 0 && IsBlank(data[0], p)) {
      u8* tpl = m_pUbiPage[i].Get();
      Assert(tpl != nullptr, __LINE__, "assert failed: m_pUbiPage[i] != NULL");
      for (u32 d = 0; d < kMaxSockets; ++d) data[d] = tpl;
      blankdatacheck = 1;
      currentblocknum = block;
    } else if (blankdatacheck == 1 && currentblocknum == block && page != 0) {
      SkipCommon::LeavePageOut(mode, data);
    }
    return;
  }

  if (block <= m_tot_img_blks) {
    const u32 i = SparePartitionOf(block);
    if (i >= kMaxPartitions) return;
    if (page == 0 && IsBlank(data[0], p))
      TemplateOnMapped(i, block, page, mode, data, true);
    else
      SkipCommon::LeavePageOut(mode, data);
  }
}

BB_SCHEME_REGISTER(0x104, "H4XX UBIFS Style", kFile, &BBMgr_H4XX_UBIFS::Construct);
