// "Skip with Specail Bad Block Mark": skip bad blocks; the factory mark is recognised through a
// special-mark table built from the job's mark position (and, on x16, its mark masks).
#include <cstdio>

#include "bbm/SkipCommon.h"
#include "platform/debug.h"

namespace {

const char kFile[] = "BBMgr_Skip_BBMark";
constexpr u32 kTableEntries = 32;

class BBMgr_Skip_BBMark : public SkipSchemeBase {
 public:
  explicit BBMgr_Skip_BBMark(const BB_SCHEME_PARAMS& params) : SkipSchemeBase(params, kFile) {}
  ~BBMgr_Skip_BBMark() override { dbgprintf("BBMgr_Skip_BBMark: dtor\n"); }

  void Initialize() override;
  bool HasSpecialBBmark() override { return true; }
  u16* GetSpecialBBmark() override { return m_special_bbmark_p.Get(); }

 private:
  // 32 codes in host memory, built at the first Initialize.
  SpecialBBmarkTable m_special_bbmark_p;
};

void BBMgr_Skip_BBMark::Initialize() {
  BadBlockMgr::Initialize();
  if (m_special_bbmark_p.Built()) return;

  u32 pos = 0;
  SFValueGetPrivate("Bad Block Marker Offset", &pos, __LINE__, kFile);
  u32 masks = 0;
  m_prog_api_p->SFValueGet("Bad Block Mark Masks", &masks);
  // The mark position must lie inside the table.
  if (pos >= kTableEntries) {
    char text[96];
    std::snprintf(text, sizeof text,
                  "Invalid setting for \"Bad Block Marker Offset\": %u (mark table holds %u)", pos,
                  kTableEntries);
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, text);
  }

  u16 code = SPBBM_IGNORE;
  if (m_dev_word_size == 1) {
    code = SPBBM_LOW_ALL;
  } else if (m_dev_word_size == 2) {
    if (masks == 0)
      code = SPBBM_WORD_ALL;
    else if (masks == 1)
      code = SPBBM_LOW_ALL;
    else if (masks == 2)
      code = SPBBM_HIGH_ALL;
  } else {
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
  }

  m_special_bbmark_p.CreateOrRaise(m_prog_api_p, kTableEntries, kFile, __LINE__);
  if (code != SPBBM_IGNORE) {
    m_special_bbmark_p.Set(0, code);
    m_special_bbmark_p.Set(5, code);
    m_special_bbmark_p.Set(pos, code);
  }
  m_special_bbmark_p.Terminate();
}

}  // namespace

BB_SCHEME_REGISTER(0x3C, "Skip with Specail Bad Block Mark", "BBMgr_Skip_BBMark",
                   &BadBlockMgr::New<BBMgr_Skip_BBMark>);
