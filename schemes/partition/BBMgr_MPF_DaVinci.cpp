// "MPF - Davinci": the "MPF IECC" partition map for NAND images of a DaVinci boot ROM.
// Partitions 1 and 2 hold the boot loaders and lie below "Kernel Block #": they are programmed
// one to one, a block bad on a socket left out on that socket. Partitions from 3 on start at or
// above the kernel block and skip bad blocks. Page 0 of block 1 carries the boot loader's magic
// word 0xA1ACEDxx (little-endian).
#include <cstdio>

#include "bbm/BadList.h"
#include "platform/debug.h"
#include "schemes/partition/MPFIECCPartitionMap.h"

namespace {

constexpr const char* kFile = "BBMgr_MPF_DaVinci";
constexpr u8 kMagic[3] = {0xED, 0xAC, 0xA1};  // bytes 1-3 of the boot loader's first page
constexpr u32 kBootPartitions = 2;

const MPFIECCPartitionMap::Scheme kScheme = {
    kFile, "BBMgr_MPF_DaVinci was built on %s %s    Bbt-P?:%d dbg:%d", "Kernel Block #", 50, true,
};

class BBMgr_MPF_DaVinci : public MPFIECCPartitionMap {
 public:
  explicit BBMgr_MPF_DaVinci(const BB_SCHEME_PARAMS& params)
      : MPFIECCPartitionMap(params, kScheme) {}

  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override {
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    mode = DATA_MODE_COMMON;
    if (block >= SchemeBlock()) return;
    // The blank check hands out an erased page, not the image.
    const DEV_OP_INFO* op = m_prog_api_p->DevOpInfoGet();
    const bool blank_check = op != nullptr && op->dev_op == AlgorithmTypes::BLANKCHECK;
    if (block == 1 && page == 0 && !blank_check && data[0] != nullptr) SignatureCheck(data[0]);
    for (u32 d = 0; d < 4; ++d) {
      if (!bbm::BadList::Of(*this, d).Has(block)) continue;
      mode = DATA_MODE_PER_DUT;
      data[d] = nullptr;
      if (DebugLevel() != 0 && page == 0)
        Post("Device bad block igored DUT %x block#: %x", 4 - d, block);
    }
  }

  bool BBMDisturbBlankCheck() override { return true; }
  int GetNumBlocksPreProg() override { return 0; }

 protected:
  bool OneToOne(u32 index) const override { return index < kBootPartitions; }

  // Below the kernel block a page is left out where the DUT lists its block number as bad,
  // which is exact only for blocks that map to themselves: refuse other layouts.
  void LayoutCheck() override {
    const PartitionMap& map = Map();
    for (u32 i = 0; i < map.Count(); ++i) {
      if (!map.IsPartitionUsed(i)) continue;
      const bool fits =
          i < kBootPartitions ? map.End(i) < SchemeBlock() : map.Start(i) >= SchemeBlock();
      if (!fits)
        ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
                   "Partitions 1 and 2 must end below Kernel Block #, the others start at or "
                   "above it.");
    }
  }

 private:
  // The page begins with 0xA1ACEDxx; it is refused only when bytes 1, 2 and 3 all differ from
  // the magic and none of them is zero.
  void SignatureCheck(const u8* p) const {
    bool refused = true;
    for (u32 k = 0; k < 3; ++k) refused = refused && p[k + 1] != 0 && p[k + 1] != kMagic[k];
    if (!refused) return;
    Post("Image does not have proper Signature- %2X %2X %2X %2X!", p[1], p[2], p[3], p[4]);
    ErrorRaise(ALG_ERR_DATA, __LINE__, kFile, "Signature missing in image.");
  }
};

}  // namespace

BB_SCHEME_REGISTER(0x11C, "MPF - Davinci", kFile, &BadBlockMgr::New<BBMgr_MPF_DaVinci>);
