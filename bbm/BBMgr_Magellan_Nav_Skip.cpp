// "Magellan Navigation large blocks": the navigation skip (every logical block to the next good
// block counted from block 0) with its own bad-block mark: spare byte 5 of an x8 device.
#include "bbm/SkipCommon.h"
#include "platform/debug.h"

namespace {

const char kFile[] = "BBMgr_Magellan_Nav_Skip";
// 64 codes in host memory: spare byte 5 of an x8 device.
constexpr SpecialBBmarkTable::Mark kMarks[] = {{5, SPBBM_LOW_ALL}};
constexpr SpecialBBmarkTable::Codes kMarkTable{64, kMarks, {}};

class BBMgr_Magellan_Nav_Skip : public SkipSchemeBase {
 public:
  explicit BBMgr_Magellan_Nav_Skip(const BB_SCHEME_PARAMS& params)
      : SkipSchemeBase(params, kFile),
        m_bbmark_table(*this, kFile,
                       {.form = SpecialBBmarkTable::FORM_CODES, .codes = &kMarkTable}) {}
  ~BBMgr_Magellan_Nav_Skip() override { dbgprintf("BBMgr_Magellan_Nav_Skip: dtor\n"); }

  void Initialize() override;
  bool HasSpecialBBmark() override { return true; }
  u16* GetSpecialBBmark() override { return m_bbmark_table.Get(); }

 private:
  // Built at the first Initialize.
  SpecialBBmarkTable m_bbmark_table;
};

void BBMgr_Magellan_Nav_Skip::Initialize() {
  if (!m_bbmark_table.Built()) {
    // The mark is only defined for x8 devices; on an x16 bus the table would find no bad block.
    if (m_dev_word_size == 2)
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
                 "device data width 16 not supported: no bad block mark position");
    if (m_dev_word_size != 1)
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
                 "device data width specified niether 16 nor 8!?");
    m_bbmark_table.SpecialBBmarkTableBuild();
  }
  BadBlockMgr::Initialize();
}

}  // namespace

BB_SCHEME_REGISTER(0x96, "Magellan Navigation large blocks", "BBMgr_Magellan_Nav_Skip",
                   &BadBlockMgr::New<BBMgr_Magellan_Nav_Skip>);
