// "Skip_Inventec": skip bad blocks on large-page devices; blocks 0-9 must be good, and a bad
// block there fails the socket when the scan reports it.
#include "bbm/SkipCommon.h"
#include "platform/debug.h"

namespace {

const char kFile[] = "BBMgr_Skip_Inventec";

class BBMgr_Skip_Inventec : public SkipSchemeBase {
 public:
  explicit BBMgr_Skip_Inventec(const BB_SCHEME_PARAMS& params) : SkipSchemeBase(params, kFile) {}
  ~BBMgr_Skip_Inventec() override { dbgprintf("BBMgr_Skip_Inventec: dtor\n"); }

  void Initialize() override {
    BadBlockMgr::Initialize();
    if (m_spare_size != 64)
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
                 "Only Large page devices supportted by this BBM now");
    m_good_start = 0;
    m_good_count = 10;
    if (m_mark_table.Built()) return;
    // A table the host cannot supply is simply absent: the scan does not use it.
    if (m_dev_word_size != 1 && m_dev_word_size != 2)
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
                 "device data width specified niether 16 nor 8!?");
    if (!m_mark_table.Create(m_prog_api_p, m_spare_size)) return;
    if (m_dev_word_size == 1) {
      for (u32 pos : {5u, 21u, 37u, 53u}) m_mark_table.Set(pos, SPBBM_LOW_ANY);
    } else {
      m_mark_table.Set(0, SPBBM_WORD_ALL);
    }
    m_mark_table.Terminate();
  }

  int ReportBadBlock(u16 dut_mask, u32 block) override {
    return SkipCommon::RequiredGoodReportBadBlock(
        *this, dut_mask, block, m_good_start, m_good_count, "BBMgr_Skip_Inventec", kFile, __LINE__);
  }

  bool HasSpecialBBmark() override { return false; }
  u16* GetSpecialBBmark() override { return m_mark_table.Get(); }

 private:
  u32 m_good_start = 0;
  u32 m_good_count = 0;
  SpecialBBmarkTable m_mark_table;
};

}  // namespace

BB_SCHEME_REGISTER(0x58, "Skip_Inventec", "BBMgr_Skip_Inventec",
                   &BadBlockMgr::New<BBMgr_Skip_Inventec>);
