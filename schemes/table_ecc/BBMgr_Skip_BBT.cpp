// "Skip BBT" (0xF7): the image skip-mapped from block 0 as by "Skip Bad Blocks"; block 0 of each
// socket holds, instead of the image's block 0, that socket's map of logical to physical blocks:
// N + 1 big-endian 16-bit entries (N = device blocks - maximum bad blocks), main_bytes / 2 per
// page over the main areas of the first pages, spare areas 0xFF. The last map page holds only
// its first (N mod entries per page) - (the socket's bad blocks) entries. Blocks from
// "Special partition end block" on are not programmed.
#include <cstring>

#include "bbm/BBMgr_Skip.h"
#include "bbm/ByteOrder.h"
#include "bbm/HostServices.h"
#include "include/AlgorithmTypes.h"
#include "platform/debug.h"

namespace {

const char kFile[] = "BBMgr_Skip_BBT";
const char kEndBlockParam[] = "Special partition end block";
constexpr u32 kPageBufExtra = 100;

class BBMgr_Skip_BBT : public BBMgr_Skip {
 public:
  explicit BBMgr_Skip_BBT(const BB_SCHEME_PARAMS& params)
      : BBMgr_Skip(params), m_dwSpecialEndBlock(m_dev_blocks) {}
  ~BBMgr_Skip_BBT() override {
    m_pBlockMap.Release();
    m_pPageBuf.Release();
    dbgprintf("BBMgr_Skip: dtor\n");
  }

  void Initialize() override {
    BadBlockMgr::Initialize();
    m_dwMapped = m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
    // The parameter is a 16-bit block number; without it nothing is left out (also on a device
    // of 65536 blocks, whose count does not fit 16 bits).
    u32 end = 0;
    if (m_prog_api_p->SFValueGet(kEndBlockParam, &end)) m_dwSpecialEndBlock = end & 0xFFFFu;
    for (u32 b = m_dwSpecialEndBlock; b < m_dev_blocks; ++b)
      m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, b, false);
    m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, 0, true);
    m_prog_api_p->BlockFlagsCommit();
    for (u32 d = 0; d < kMaxSockets; ++d) {
      if (m_pBlockMap[d] == nullptr)
        m_pBlockMap.At(d).AllocateOrRaise(m_prog_api_p, m_dwMapped + 1,
                                          "No memory for the block map.", kFile, __LINE__, 0xFFFF);
      m_pBlockMap.At(d).Fill(0xFFFF);
      if (m_pPageBuf[d] == nullptr)
        m_pPageBuf.At(d).AllocateOrRaise(m_prog_api_p, m_page_total_bytes + kPageBufExtra,
                                         "No memory for the map pages.", kFile, __LINE__, 0xFF);
      m_pPageBuf.At(d).Fill(0xFF);
    }
  }

  u32 NumBlocksProgGet() override { return m_img_blocks < m_dwMapped ? m_img_blocks : m_dwMapped; }
  u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }

  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override {
    BBMgr_Skip::PageDataGet(block, page, mode, data, window);
    mode = DATA_MODE_COMMON;
    if (block != 0) return;
    mode = DATA_MODE_PER_DUT;
    for (u32 d = 0; d < kMaxSockets; ++d) {
      FillMapPage(d, page);
      data[d] = m_pPageBuf[d];
    }
  }

  bool BadBlocksReadNotify() override {
    const bool stop = BadBlockMgr::BadBlocksReadNotify();
    for (u32 i = 0; i < m_dwMapped; ++i) {
      u32 phys[4];
      BBMgr_Skip::BlockNumTranslate(i, phys);
      for (u32 d = 0; d < kMaxSockets; ++d) m_pBlockMap[d][i] = static_cast<u16>(phys[d]);
    }
    return stop;
  }

 private:
  // Page page of block 0 on DUT d. E entries fit a page; h = N mod E; the last map page
  // L = ceil((N + 1) / E) - 1 holds the first h - c of its entries (c = the DUT's bad blocks),
  // none when c >= h; pages before it hold all of theirs.
  void FillMapPage(u32 d, u32 page) {
    u8* p = m_pPageBuf[d];
    std::memset(p, 0xFF, m_page_total_bytes + kPageBufExtra);
    const u32 per_page = m_mainarea_sz_bytes / 2;
    const u32 h = m_dwMapped % per_page;
    const u32 last = (m_dwMapped + per_page) / per_page - 1;
    const u32 c = m_bad_blk_cnt[d];
    u32 count = 0;
    if (page < last)
      count = per_page;
    else if (page == last && c < h)
      count = h - c;
    const u32 first = page * per_page;
    for (u32 k = 0; k < count; ++k) bbm::bytes::PutBe16(p + 2 * k, m_pBlockMap[d][first + k]);
  }

  u32 m_dwSpecialEndBlock;
  bbm::HostArrays<u16> m_pBlockMap;
  bbm::HostArrays<u8> m_pPageBuf;
  u32 m_dwMapped = 0;
};

}  // namespace

BB_SCHEME_REGISTER(0xF7, "Skip BBT", "BBMgr_Skip_BBT", &BadBlockMgr::New<BBMgr_Skip_BBT>);
