// "Harman Multiple Partition V2 style": the QMP partition map on any page size, with the 64-entry
// mark table from the job's mark parameters. Partitions 5 and up carry a valid page count
// ("QMP Partition N validpagecnt", pages from the partition's first data block): in the
// partition's last data block the pages after page V = count - (Length - 1) x pages per block
// are left erased. A count short of the last block (V wraps) drops nothing.
#include <cstdio>

#include "bbm/SkipCommon.h"
#include "platform/debug.h"
#include "schemes/partition/QMPPartitionMap.h"

namespace {

constexpr const char* kFile = "BBMgr_HarmanMPF_V2";

PartitionMap::Options MapOptions() {
  PartitionMap::Options o;
  o.file = kFile;
  o.select = PartitionMap::SELECT_PADS;
  o.capacity_text = PartitionMap::CAPACITY_DUT;
  o.marks.form = SpecialBBmarkTable::FORM_PARAM_64;
  return o;
}

class BBMgr_HarmanMPF_V2 : public QMPPartitionMap {
 public:
  explicit BBMgr_HarmanMPF_V2(const BB_SCHEME_PARAMS& params)
      : QMPPartitionMap(params, MapOptions()) {}
  ~BBMgr_HarmanMPF_V2() override { dbgprintf("BBMgr_HarmanMPF_V2: dtor\n"); }

  void Initialize() override {
    BadBlockMgr::Initialize();
    m_map.ReadPartitions();
    ReadValidPages();
    m_map.SelectBlocks();
    m_map.AllocateMaps();
    m_map.BuildMarkTable();
  }

  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override {
    mode = DATA_MODE_COMMON;
    for (u32 i = 4; i < m_part_used_cnt; ++i) {
      if (block != m_map.Start(i) + m_map.Length(i) - 1) continue;
      const u32 v = m_part_valid_pages[i] - (m_map.Length(i) - 1) * m_pages_per_blk;
      if (v < page && page < m_pages_per_blk) {
        SkipCommon::LeavePageOut(mode, data);
        return;
      }
    }
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
  }

 private:
  // Partitions 1, 2, ... in use up to the first one that is not; the valid page counts of
  // partitions 5 to that number.
  void ReadValidPages() {
    m_part_used_cnt = 0;
    while (m_part_used_cnt < m_map.Count() && m_map.IsPartitionUsed(m_part_used_cnt))
      ++m_part_used_cnt;
    for (u32 n = 5; n <= m_part_used_cnt; ++n) {
      char name[64];
      std::snprintf(name, sizeof name, "QMP Partition %u validpagecnt", n);
      SFValueGetPrivate(name, &m_part_valid_pages[n - 1], __LINE__, kFile);
    }
  }

  u32 m_part_valid_pages[16] = {};
  u32 m_part_used_cnt = 0;
};

}  // namespace

BB_SCHEME_REGISTER(0xDD, "Harman Multiple Partition V2 style", "BBMgr_HarmanMPF_V2",
                   &BadBlockMgr::New<BBMgr_HarmanMPF_V2>);
