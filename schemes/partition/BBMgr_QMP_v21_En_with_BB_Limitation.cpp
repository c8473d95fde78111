// "QMP v21 En with BB Limitation": the QMP v2.1 partition model with up to 16 extra areas ("BBL
// Partition N Start" / End / "Maximum Num of BB Allowed"), each limiting the bad blocks one
// socket may have inside it. Area N is looked at only while partition N - 1 is in use; the
// areas never change the map.
#include <cstdio>

#include "bbm/BadList.h"
#include "bbm/HostServices.h"
#include "platform/debug.h"
#include "schemes/partition/QMP21PartitionMap.h"

namespace {

constexpr const char* kFile = "BBMgr_QMP_v21_En_with_BB_Limitation";
constexpr u32 kAreas = 16;
constexpr u32 kUnset = 0xFFFFFFFFu;

QMP21PartitionMap::Options SchemeOptions() {
  QMP21PartitionMap::Options o;
  o.map = QMP21PartitionMap::MapOptions(kFile);
  return o;
}

class BBMgr_QMP_v21_En_with_BB_Limitation : public QMP21PartitionMap {
 public:
  explicit BBMgr_QMP_v21_En_with_BB_Limitation(const BB_SCHEME_PARAMS& params)
      : QMP21PartitionMap(params, SchemeOptions()) {}
  ~BBMgr_QMP_v21_En_with_BB_Limitation() override {
    dbgprintf("BBMgr_QMP_v21_En_with_BB_Limitation: dtor\n");
  }

  void Initialize() override {
    BadBlockMgr::Initialize();
    ReadAreas();
    SetUpPartitions();
  }

  bool BadBlocksReadNotify() override {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    MapBlocks();
    return false;
  }

  void MapBlocks() {
    for (u32 d = 0; d < kMaxSockets; ++d) {
      m_map.MapDut(d, [&](u32 k) {
        if (k < kAreas) AreaCheck(d, k);
        m_map.MapPartition(d, k);
        return m_map.ShortOfBlocks(d, k);
      });
    }
  }

  u32 m_bbl_start[kAreas] = {};
  u32 m_bbl_end[kAreas] = {};
  u32 m_bbl_max[kAreas] = {};
  u32 m_bbl_bad_cnt[kMaxSockets][kAreas] = {};

 private:
  void ReadAreas() {
    for (u32 n = 1; n <= kAreas; ++n) {
      m_bbl_start[n - 1] = m_bbl_end[n - 1] = m_bbl_max[n - 1] = kUnset;
      ReadOptional(n, "Start", &m_bbl_start[n - 1]);
      ReadOptional(n, "End", &m_bbl_end[n - 1]);
      ReadOptional(n, "Maximum Num of BB Allowed", &m_bbl_max[n - 1]);
      if (m_bbl_end[n - 1] != kUnset && m_bbl_end[n - 1] > m_dev_blocks)
        ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
                   "BBL Partition End Address exceeds device size.");
    }
  }

  void ReadOptional(u32 n, const char* what, u32* value) {
    char name[64];
    std::snprintf(name, sizeof name, "BBL Partition %u %s", n, what);
    u32 v = 0;
    if (m_prog_api_p->SFValueGet(name, &v) != 0) *value = v;
  }

  // Area k + 1: DUT d's listed bad blocks inside it against its limit.
  void AreaCheck(u32 d, u32 k) {
    const u32 count = bbm::BadList::Of(*this, d).CountIn(m_bbl_start[k], u64{m_bbl_end[k]} + 1);
    m_bbl_bad_cnt[d][k] = count;
    if (count > m_bbl_max[k])
      bbm::FailSocketF(m_prog_api_p, d, 0, 1,
                       "Actual numbers of BB are over max number of BB allowed in the Special "
                       "Area  %d on DUT%d \n",
                       static_cast<int>(k + 1), static_cast<int>(SocketNumChange(d + 1)));
  }
};

}  // namespace

BB_SCHEME_REGISTER(0x12A, "QMP v21 En with BB Limitation", kFile,
                   &BadBlockMgr::New<BBMgr_QMP_v21_En_with_BB_Limitation>);
