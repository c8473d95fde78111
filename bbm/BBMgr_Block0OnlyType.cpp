// "Block 0 Only": skip translation, but only logical block 0 is selected for programming.
#include "bbm/BBMgr_Skip.h"
#include "bbm/SkipCommon.h"
#include "platform/debug.h"

namespace {

constexpr char kBuildTime[] = __TIME__;

class BBMgr_Block0OnlyType : public BBMgr_Skip {
 public:
  explicit BBMgr_Block0OnlyType(const BB_SCHEME_PARAMS& params)
      : BBMgr_Skip(params) {
    dbgprintf("BBMgr_Block0OnlyType: construct\n");
  }
  ~BBMgr_Block0OnlyType() override { dbgprintf("BBMgr_Block0OnlyType: dtor\n"); }

  void Initialize() override {
    dbgprintf("*******StdNand was built at %s*******************\n", kBuildTime);
    BadBlockMgr::Initialize();
    // Block 0 only; the last block keeps the host's selection.
    m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, 0, true);
    for (u32 b = 1; b + 1 < m_dev_blocks; ++b)
      m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, b, false);
    m_prog_api_p->BlockFlagsCommit();
  }

  u32 NumBlocksProgGet() override {
    return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks;
  }
};

}  // namespace

BB_SCHEME_REGISTER(0xD1, "Block 0 Only", "BBMgr_Block0OnlyType",
                   &BadBlockMgr::New<BBMgr_Block0OnlyType>);
