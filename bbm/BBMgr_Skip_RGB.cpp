// "Skip with Required Good Blocks": skip bad blocks on large-page devices; a bad block in the
// job's required-good area fails the socket when the scan reports it.
#include "bbm/SkipCommon.h"
#include "platform/debug.h"

namespace {

const char kFile[] = "BBMgr_Skip_RGB";

class BBMgr_Skip_RGB : public SkipSchemeBase {
 public:
  explicit BBMgr_Skip_RGB(const BB_SCHEME_PARAMS& params) : SkipSchemeBase(params, kFile) {}
  ~BBMgr_Skip_RGB() override { dbgprintf("BBMgr_Skip_RGB: dtor\n"); }

  void Initialize() override {
    BadBlockMgr::Initialize();
    if (m_spare_size != 64)
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
                 "Only Large page devices supportted by this BBM now");
    if (m_prog_api_p->SFValueGet(m_spec_func_needed_good_blk_start, &m_good_start) == 0)
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
                 "Missed Special Feature 'Required good block area: Start block'");
    if (m_prog_api_p->SFValueGet(m_spec_func_needed_good_blk_size, &m_good_count) == 0)
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
                 "Missed Special Feature 'Required good block area: Number of blocks'");
    dbgprintf("RequiredGood Block start=#%u, Number of Required good block=#%u\n", m_good_start,
              m_good_count);
    if (m_mark_table.Built()) return;
    // A table the host cannot supply is simply absent: the scan does not use it.
    if (m_dev_word_size != 1 && m_dev_word_size != 2)
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
                 "device data width specified niether 16 nor 8!?");
    if (!m_mark_table.Create(m_prog_api_p, m_spare_size)) return;
    m_mark_table.Set(m_dev_word_size == 1 ? 5 : 0,
                     m_dev_word_size == 1 ? SPBBM_LOW_ALL : SPBBM_WORD_ALL);
    m_mark_table.Terminate();
  }

  int ReportBadBlock(u16 dut_mask, u32 block) override {
    return SkipCommon::RequiredGoodReportBadBlock(*this, dut_mask, block, m_good_start,
                                                  m_good_count, "BBMgr_Skip_RGB", kFile, __LINE__);
  }

  bool HasSpecialBBmark() override { return false; }
  u16* GetSpecialBBmark() override { return m_mark_table.Get(); }

 private:
  u32 m_good_start = 0;
  u32 m_good_count = 0;
  SpecialBBmarkTable m_mark_table;
};

}  // namespace

BB_SCHEME_REGISTER(0x5E, "Skip with Required Good Blocks", "BBMgr_Skip_RGB",
                   &BadBlockMgr::New<BBMgr_Skip_RGB>);
