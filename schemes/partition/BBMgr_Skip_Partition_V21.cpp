// "Skip with Partition V21 style": the 28-partition skip layout in pages, and a special block
// range (509 - 3708 unless the job says otherwise) that the partition holding it fills in pairs:
// two logical blocks at a time on two neighbouring good blocks. 64-entry mark table from the
// job's mark parameters.
#include "platform/debug.h"
#include "schemes/partition/SMPPartitionMap.h"

namespace {

constexpr const char* kFile = "BBMgr_Skip_Partition_V21";
constexpr u32 kRangeStart = 509;
constexpr u32 kRangeEnd = 3708;

PartitionMap::Options MapOptions() {
  PartitionMap::Options o = SMPPartitionMap::Layout(kFile);
  o.pair_range = true;
  return o;
}

class BBMgr_SkipMPF_V21 : public SMPPartitionMap {
 public:
  explicit BBMgr_SkipMPF_V21(const BB_SCHEME_PARAMS& params)
      : SMPPartitionMap(params, MapOptions()) {}
  ~BBMgr_SkipMPF_V21() override { dbgprintf("BBMgr_SkipMPF_V21: dtor\n"); }

  void Initialize() override {
    BadBlockMgr::Initialize();
    m_SpecialStart = kRangeStart;
    m_SpecialEnd = kRangeEnd;
    u32 v = 0;
    if (m_prog_api_p->SFValueGet("SWP: Special Range Start Block", &v) != 0) m_SpecialStart = v;
    if (m_prog_api_p->SFValueGet("SWP: Special Range End Block", &v) != 0) m_SpecialEnd = v;
    if ((m_SpecialEnd - m_SpecialStart + 1) % 2 != 0)
      m_prog_api_p->ExceptionRaise(ALG_ERR_GENERAL, __LINE__, kFile,
                                   "The special Range must have even number of blocks!");
    m_map.SetPairRange(m_SpecialStart, m_SpecialEnd);
    m_map.Initialize();
  }

 private:
  u32 m_SpecialStart = kRangeStart;
  u32 m_SpecialEnd = kRangeEnd;
};

}  // namespace

BB_SCHEME_REGISTER(0xD7, "Skip with Partition V21 style", kFile,
                   &BadBlockMgr::New<BBMgr_SkipMPF_V21>);
