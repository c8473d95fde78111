// "None_IgnoreBB": the image 1:1 on every socket; a bad block's pages are left unprogrammed on
// the sockets where it is bad, and no socket fails for its bad blocks.
#include "bbm/SkipCommon.h"
#include "platform/debug.h"

namespace {

const char kFile[] = "BBMgr_None_IgnoreBB";

class BBMgr_None_IgnoreBB : public BadBlockMgr {
 public:
  explicit BBMgr_None_IgnoreBB(const BB_SCHEME_PARAMS& params)
      : BadBlockMgr(params) {
    // Read here: the algorithm asks for the mark offset before Initialize.
    BBMarkerOffsetOptionRead(kFile, __LINE__);
  }
  // The maps go back to the host after the trace.
  ~BBMgr_None_IgnoreBB() override { dbgprintf("BBMgr_None: dtor\n"); }

  void Initialize() override {
    BadBlockMgr::Initialize();
    for (auto& map : m_blk_map)
      if (map.Empty())
        map.AllocateOrRaise(m_prog_api_p, m_dev_blocks, "Cannot allocate the bad block map", kFile,
                            __LINE__);
  }

  // A bad block keeps its own place (its pages are left out in PageDataGet), so a read job
  // stores what the device holds there, never another block's data.
  void BlockNumTranslate(u32 logical, u32 phys[4]) override {
    for (int d = 0; d < 4; ++d) phys[d] = logical;
  }
  u32 NumBlocksProgGet() override {
    return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks;
  }
  u32 NumBlocksReadGet() override { return m_img_blocks; }

  // Entry b = b for a good block, 0 for a listed bad block.
  bool BadBlocksReadNotify() override {
    for (u32 d = 0; d < kMaxSockets; ++d) {
      HostArray& map = m_blk_map[d];
      if (map.Empty()) continue;
      for (u32 b = 0; b < map.Size(); ++b) map[b] = b;
      for (const auto& e : bbm::BadList::Of(*this, d))
        if (e.dwBadBlk < map.Size()) map[e.dwBadBlk] = 0;
    }
    return false;
  }

  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override {
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (block == 0) return;
    u16 bad = 0;
    for (u32 d = 0; d < kMaxSockets; ++d) {
      const HostArray& map = m_blk_map[d];
      if (map.Empty() || block >= map.Size() || map[block] != 0) continue;
      bad = static_cast<u16>(bad | 1u << d);
      if (page == 0) dbgprintf("   Drop Block %u, Skt %u\n", block, 4 - d);
    }
    if (bad != 0) SkipCommon::LeavePageOutOn(mode, data, bad);
  }

 private:
  using HostArray = SkipCommon::HostArray<u32>;
  // Per DUT, one entry per device block, in host memory.
  HostArray m_blk_map[4];
};

}  // namespace

BB_SCHEME_REGISTER(0x111, "None_IgnoreBB", "BBMgr_None_IgnoreBB",
                   &BadBlockMgr::New<BBMgr_None_IgnoreBB>);
