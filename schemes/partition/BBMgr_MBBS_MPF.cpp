// "Multi bad block scheme multi partition style" (0xF3): up to sixteen "ALG_MBBS" partitions
// (Start, Length of data, Size) in three ranges split by the bounds "ALG_MBBS: BBS 0 partition"
// and "ALG_MBBS: BBS 1 partition". Partitions up to the first bound map one to one, a bad block
// left out on its socket; those up to the second map by pairs of blocks, a pair with a bad block
// left out whole; the later ones skip their bad blocks inside the partition. Only each
// partition's data blocks are programmed. No table and no ECC are written.
#include <cstdio>

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/BadList.h"
#include "bbm/HostServices.h"
#include "platform/debug.h"
#include "schemes/partition/PartitionMap.h"

namespace {

constexpr const char* kFile = "BBMgr_MBBS_MPF";
constexpr u32 kPartitions = 16;
constexpr u32 kNone = PartitionMap::NO_BLOCK;

PartitionMap::Options MapOptions() {
  PartitionMap::Options o;
  o.file = kFile;
  o.partitions = kPartitions;
  o.prefix = "ALG_MBBS:";
  o.first_number = 0;
  o.end_check = PartitionMap::END_UNCHECKED;
  // The gaps below each partition's data (and the tail after the last) are deselected; the
  // scheme checks the layout itself.
  o.select = PartitionMap::SELECT_PADS;
  o.pad_layout_check = false;
  o.capacity_text = PartitionMap::CAPACITY_SKT;
  o.alloc_error_text = "Cannot allocate the block maps";
  o.marks.form = SpecialBBmarkTable::FORM_PARAM_SPARE;
  o.marks.page_sizes = SpecialBBmarkTable::PAGES_TO_4096;
  return o;
}

class BBMgr_MBBS_MPF : public BBMgr_Qualcomm {
 public:
  explicit BBMgr_MBBS_MPF(const BB_SCHEME_PARAMS& params)
      : BBMgr_Qualcomm(params), m_pm(*this, MapOptions()) {}
  ~BBMgr_MBBS_MPF() override { dbgprintf("BBMgr_MBBS_MPF: dtor\n"); }

  void Initialize() override {
    BadBlockMgr::Initialize();
    ReadPartitions();
    ReadBounds();
    m_pm.SelectBlocks();
    m_pm.AllocateMaps();
    for (u32 d = 0; d < 4; ++d)
      if (m_bad[d] == nullptr)
        m_bad.At(d).AllocateOrRaise(m_prog_api_p, m_dev_blocks,
                                    "Cannot allocate the bad block bytes", kFile, __LINE__);
    m_pm.BuildMarkTable();
  }

  bool BadBlocksReadNotify() override {
    const bool stop = BadBlockMgr::BadBlocksReadNotify();
    if (!stop) MapBlocks();
    return stop;
  }

  using BBMgr_Skip::BlockNumTranslate;
  void BlockNumTranslate(u32 logical, u32 phys[4]) override {
    m_pm.BlockNumTranslate(logical, phys);
  }
  u32 NumBlocksProgGet() override { return m_dev_blocks; }

  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override {
    mode = DATA_MODE_COMMON;
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    u32 phys[4];
    m_pm.BlockNumTranslate(block, phys);
    for (u32 d = 0; d < 4; ++d) {
      if (phys[d] != kNone) continue;
      mode = DATA_MODE_PER_DUT;
      data[d] = nullptr;
    }
  }

  bool HasSpecialBBmark() override { return true; }
  u16* GetSpecialBBmark() override { return m_pm.MarkTable(); }
  bool BBMDisturbBlankCheck() override { return true; }

  void MapBlocks() {
    // An identity or pair partition past the device would be written past the map.
    for (u32 i = 0; i <= m_bound[1]; ++i)
      if (m_pm.IsPartitionUsed(i)) m_pm.ConsistencyCheck(i);
    for (u32 d = 0; d < 4; ++d) {
      m_pm.FillMap(d);
      u8* bad = m_bad[d];
      if (bad != nullptr) {
        m_bad.At(d).Fill(0);
        for (const auto& e : bbm::BadList::Of(*this, d))
          if (e.dwBadBlk < m_dev_blocks) bad[e.dwBadBlk] = 1;
      }
      MapBlocks_Branch1(d, 0, m_bound[0]);
      MapBlocks_Branch2(d, m_bound[0] + 1, m_bound[1]);
      MapBlocks_Branch3(d, m_bound[1] + 1);
    }
  }

 private:
  bool Bad(u32 dut, u32 block) const { return m_bad[dut] != nullptr && m_bad[dut][block] != 0; }

  void ReadPartitions() {
    for (u32 i = 0; i < kPartitions; ++i) {
      char name[64];
      u32 start = 0, length = 0, size = 0;
      std::snprintf(name, sizeof name, "ALG_MBBS: Partition %u Start", i);
      bool defined = m_prog_api_p->SFValueGet(name, &start) != 0;
      std::snprintf(name, sizeof name, "ALG_MBBS: Partition %u Length", i);
      defined = m_prog_api_p->SFValueGet(name, &length) != 0 && defined;
      std::snprintf(name, sizeof name, "ALG_MBBS: Partition %u Size", i);
      defined = m_prog_api_p->SFValueGet(name, &size) != 0 && defined;
      if (!defined) {
        m_pm.SetPartition(i, kNone, kNone, kNone);
        m_size[i] = kNone;
        continue;
      }
      if (size < length)
        ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Partition size too small for data.");
      // Partitions 0 and 1 are not compared; an undefined partition before is an overlap.
      if (i >= 2 && start < m_pm.Start(i - 1) + m_size[i - 1])
        ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Partition overlap.");
      m_pm.SetPartition(i, start, start + size - 1, length);
      m_size[i] = size;
    }
  }

  void ReadBounds() {
    for (u32 k = 0; k < 2; ++k) {
      char name[40];
      std::snprintf(name, sizeof name, "ALG_MBBS: BBS %u partition", k);
      u32 v = k;
      m_prog_api_p->SFValueGet(name, &v);
      m_bound[k] = v < kPartitions - 1 ? v : kPartitions - 1;
    }
    if (m_bound[1] < m_bound[0])
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "BBS Partition index error.");
    // A pair range partition of odd size would pair its last block with the next one.
    for (u32 i = m_bound[0] + 1; i <= m_bound[1]; ++i)
      if (m_pm.IsPartitionUsed(i) && m_pm.Size(i) % 2 != 0)
        ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "BBS 2 must be aligned to 2.");
  }

  // Identity: a bad block has no block on its DUT.
  void MapBlocks_Branch1(u32 dut, u32 first, u32 last) {
    u32* map = m_pm.Map(dut);
    if (map == nullptr) return;
    for (u32 a = first; a <= last && a < kPartitions; ++a) {
      if (!m_pm.IsPartitionUsed(a)) continue;  // nothing to map
      const u32 start = m_pm.Start(a), end = m_pm.End(a);
      bool good = false;
      for (u64 b = start; b <= end; ++b) {
        map[b] = kNone;
        if (!Bad(dut, static_cast<u32>(b))) {
          map[b] = static_cast<u32>(b);
          good = true;
        }
      }
      if (good && end >= start) continue;
      m_pm.FailDut(dut, a);
      return;
    }
  }

  // Pairs: both blocks of a pair map to themselves, or neither.
  void MapBlocks_Branch2(u32 dut, u32 first, u32 last) {
    u32* map = m_pm.Map(dut);
    if (map == nullptr) return;
    for (u32 a = first; a <= last && a < kPartitions; ++a) {
      if (!m_pm.IsPartitionUsed(a)) continue;
      const u32 start = m_pm.Start(a), end = m_pm.End(a);
      bool good = false;
      for (u64 b = start; b <= end; b += 2) {
        map[b] = kNone;
        map[b + 1] = kNone;
        if (Bad(dut, static_cast<u32>(b)) || Bad(dut, static_cast<u32>(b + 1))) continue;
        map[b] = static_cast<u32>(b);
        map[b + 1] = static_cast<u32>(b + 1);
        good = true;
      }
      if (good && end >= start) continue;
      m_pm.FailDut(dut, a);
      return;
    }
  }

  // Skip inside each partition; a partition with more bad blocks than spare ones fails the DUT.
  void MapBlocks_Branch3(u32 dut, u32 first) {
    for (u32 a = first; a < kPartitions; ++a) {
      if (!m_pm.IsPartitionUsed(a)) continue;
      m_pm.MapPartition(dut, a);
    }
  }

  PartitionMap m_pm;
  bbm::HostArrays<u8> m_bad;     // per DUT and block: 1 = listed bad
  u32 m_size[kPartitions] = {};  // "Size" of each partition, 0xFFFFFFFF when undefined
  u32 m_bound[2] = {0, 1};
};

}  // namespace

BB_SCHEME_REGISTER(0xF3, "Multi bad block scheme multi partition style", kFile,
                   &BadBlockMgr::New<BBMgr_MBBS_MPF>);
