// "Skip Bad Blocks within PrivateArea": skip bad blocks on large-page devices; only the first
// "Blocks of Private Area" logical blocks are programmed.
#include "bbm/SkipCommon.h"
#include "platform/debug.h"

namespace {

const char kFile[] = "BBMgr_Skip_PrivateArea";

class BBMgr_Skip_PRA : public SkipSchemeBase {
 public:
  explicit BBMgr_Skip_PRA(const BB_SCHEME_PARAMS& params) : SkipSchemeBase(params, kFile) {}
  ~BBMgr_Skip_PRA() override { dbgprintf("BBMgr_Skip_PRA: dtor\n"); }

  void Initialize() override {
    BadBlockMgr::Initialize();
    if (m_spare_size != 64)
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
                 "Only Large page devices supportted by this BBM now");
    m_private_blocks = 33;
    if (m_prog_api_p->SFValueGet("Blocks of Private Area", &m_private_blocks) == 0)
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
                 "Missed Special Feature 'Blocks of Private Area'");
    if (m_private_blocks > m_dev_blocks - m_blk_bad_max)
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
                 "the value of 'Blocks of Private Area' is over range!");
    dbgprintf("Blocks of Private Area=#%u\n", m_private_blocks);
  }

  u32 NumBlocksProgGet() override {
    return m_img_blocks < m_private_blocks ? m_img_blocks : m_private_blocks;
  }

 private:
  u32 m_private_blocks = 33;
};

}  // namespace

BB_SCHEME_REGISTER(0x6B, "Skip Bad Blocks within PrivateArea", "BBMgr_Skip_PrivateArea",
                   &BadBlockMgr::New<BBMgr_Skip_PRA>);
