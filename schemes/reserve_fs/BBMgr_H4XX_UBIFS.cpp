#include "schemes/reserve_fs/BBMgr_H4XX_UBIFS.h"

#include "platform/debug.h"

namespace {
const char kFile[] = "BBMgr_H4XX_UBIFS";
}  // namespace

BBMgr_H4XX_UBIFS::BBMgr_H4XX_UBIFS(const BB_SCHEME_PARAMS& params)
    : BBMgr_H4XX_UBIFS(Options{kFile, "BBMgr_H4XX_UBIFS", kTemplateStride, SPARE_END_ASSERT},
                       params) {}

BBMgr_H4XX_UBIFS::BBMgr_H4XX_UBIFS(const Options& opt, const BB_SCHEME_PARAMS& params)
    : BBMgr_UBIFSMPF(opt, params),
      blankdatacheck(0),
      currentblocknum(0) {}

BBMgr_H4XX_UBIFS::~BBMgr_H4XX_UBIFS() {}

void BBMgr_H4XX_UBIFS::BeginLayout() {
  dbgprintf("%s::Initialize\n", m_opt.name);
  BadBlockMgr::Initialize();
  blankdatacheck = 0;
  currentblocknum = 0;
  dbgprintf("blankdatacheck == %d, currentblocknum == %d\n", static_cast<int>(blankdatacheck),
            static_cast<int>(currentblocknum));
  ReadImageHeader();
}

void BBMgr_H4XX_UBIFS::InitializeLayout() {
  BeginLayout();
  SelectBlocks();
  AllocateMaps();
}

void BBMgr_H4XX_UBIFS::FinishLayout(u32 blank_bytes) {
  for (u32 i = 0; i < kMaxPartitions; ++i)
    dbgprintf("m_Blank_info[%d] start = %d, end = %d\n", static_cast<int>(i),
              static_cast<int>(m_Blank_info[i].dwSt), static_cast<int>(m_Blank_info[i].dwEnd));
  dbgprintf("UBI Loading complite\n");
  AllocateBlankPage(blank_bytes);
}

void BBMgr_H4XX_UBIFS::Initialize() {
  InitializeLayout();
  ReadTemplatePages();
  FinishLayout();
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

BB_SCHEME_REGISTER(0x104, "H4XX UBIFS Style", kFile, &BadBlockMgr::New<BBMgr_H4XX_UBIFS>);
