// "BBM_Visteon_UBI": the 256-partition map of "BBM_Visteon" on pages up to 8192 bytes, for UBI
// areas starting at "MTD1 Start block". Partitions from that block on are not checked for their
// reserve; in every partition a logical block whose walk passes the partition's End gets no
// physical block, and its pages are left out on that DUT. The first page so left out whose image
// data are not blank fails the DUT while programming: its data would otherwise be lost.
#include "bbm/LeftOutData.h"
#include "bbm/SkipCommon.h"
#include "platform/debug.h"
#include "schemes/partition/QMPPartitionMap.h"

namespace {

constexpr const char* kFile = "BBMgr_Visteon_UBI";
constexpr u32 kPartitions = 256;

PartitionMap::Options MapOptions() {
  PartitionMap::Options o;
  o.file = kFile;
  o.partitions = kPartitions;
  o.select = PartitionMap::SELECT_PADS;
  o.capacity_text = PartitionMap::CAPACITY_SKT;
  o.walk_stops_at_end = true;
  o.walk_cut_trace = "m_dwBlockMap[3][%x]=%x\n";
  o.marks.form = SpecialBBmarkTable::FORM_PARAM_SPARE;
  o.marks.page_sizes = SpecialBBmarkTable::PAGES_TO_8192;
  return o;
}

class BBMgr_Visteon_UBI : public QMPPartitionMap {
 public:
  explicit BBMgr_Visteon_UBI(const BB_SCHEME_PARAMS& params)
      : QMPPartitionMap(params, MapOptions()) {}
  ~BBMgr_Visteon_UBI() override { dbgprintf("BBMgr_Visteon_UBI: dtor\n"); }

  void Initialize() override {
    BadBlockMgr::Initialize();
    m_map.ReadPartitions();
    m_map.SelectBlocks();
    TraceSelection();
    m_map.AllocateMaps();
    m_map.BuildMarkTable();
    ReadMtdStart("MTD1 Start block", "m_MTD1_StartBLK=%x\n", &m_MTD1_StartBLK);
    ReadMtdStart("MTD2 Start block", "m_MTD2_StartBLK=%x\n", &m_MTD2_StartBLK);
    ReadMtdStart("MTD3 Start block", "m_MTD3_StartBLK=%x\n", &m_MTD3_StartBLK);
    ReadMtdStart("MTD4 Start block", "m_MTD4_StartBLK=%x\n", &m_MTD4_StartBLK);
    // UBI areas take what fits.
    m_map.SetUncheckedFrom(m_MTD1_StartBLK);
    m_map.SetWalkCutTraceFrom(m_MTD1_StartBLK);
  }

  bool BadBlocksReadNotify() override {
    m_left_out.Reset();
    return QMPPartitionMap::BadBlocksReadNotify();
  }

  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override {
    if (block >= NumBlocksProgGet() || page >= m_pages_per_blk)
      ErrorRaise(ALG_ERR_RANGE, __LINE__, kFile, nullptr);
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    u16 left_out = 0;
    for (u32 d = 0; d < 4; ++d) {
      const u32* map = m_map.Map(d);
      if (map == nullptr || map[block] == PartitionMap::NO_BLOCK) left_out |= 1u << d;
    }
    if (left_out == 0) return;
    m_left_out.Check(m_prog_api_p, block, page, data[0], m_page_sz_bytes, left_out);
    SkipCommon::LeavePageOutOn(mode, data, left_out);
  }

 private:
  void TraceSelection() {
    for (u32 i = kPartitions; i-- > 0;) {
      const bool used = m_map.IsPartitionUsed(i);
      if (used && i != kPartitions - 1) dbgprintf("PassCCCCC\n");
      if ((used && i == 0) || (!used && i > 0 && m_map.IsPartitionUsed(i - 1)))
        dbgprintf("m_dwPad[%d]=%x\n", static_cast<int>(i), m_map.Pad(i));
    }
  }

  void ReadMtdStart(const char* name, const char* trace, u32* member) {
    u32 v = 0;
    if (m_prog_api_p->SFValueGet(name, &v) == 0) return;
    *member = v;
    dbgprintf(trace, v);
  }

  // Without "MTD1 Start block" every partition is checked.
  u32 m_MTD1_StartBLK = 0xFFFFFFFFu;
  u32 m_MTD2_StartBLK = 0xFFFFFFFFu;
  u32 m_MTD3_StartBLK = 0xFFFFFFFFu;
  u32 m_MTD4_StartBLK = 0xFFFFFFFFu;
  bbm::LeftOutDataGuard m_left_out;
};

}  // namespace

BB_SCHEME_REGISTER(0x114, "BBM_Visteon_UBI", "BBMgr_Visteon_UBI",
                   &BadBlockMgr::New<BBMgr_Visteon_UBI>);
