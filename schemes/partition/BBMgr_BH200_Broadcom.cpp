// "BroadCom XOR Remapping": the image is the target processor's flash window, image block l at
// processor address O + l x B (B the block's main-area bytes, O by the device size), and the
// flash controller puts processor address A at flash address A XOR 0x1FC00000. The QMP partition
// map is applied to image blocks: each DUT's bad blocks are turned into image positions, the
// walk skips them there, and each map entry is the physical block of the position reached.
// A partition from the 512 MiB window on holds its start block only. No mark table.
#include <algorithm>
#include <cstdio>

#include "bbm/BadList.h"
#include "bbm/HostServices.h"
#include "platform/debug.h"
#include "schemes/partition/QMPPartitionMap.h"

namespace {

constexpr const char* kFile = "BBMgr_BH200_Broadcom";
constexpr u32 kXorMask = 0x1FC00000u;
constexpr u64 kWindowBytes = 0x20000000u;  // what the processor sees of the flash

PartitionMap::Options MapOptions() {
  PartitionMap::Options o;
  o.file = kFile;
  o.select = PartitionMap::SELECT_PADS;
  o.capacity_text = PartitionMap::CAPACITY_DUT;
  o.marks.form = SpecialBBmarkTable::FORM_NONE;
  return o;
}

class BBMgr_BH200_Broadcom : public QMPPartitionMap {
 public:
  explicit BBMgr_BH200_Broadcom(const BB_SCHEME_PARAMS& params)
      : QMPPartitionMap(params, MapOptions()) {}
  ~BBMgr_BH200_Broadcom() override { dbgprintf("BBMgr_BH200_Broadcom: dtor\n"); }

  void Initialize() override {
    BadBlockMgr::Initialize();
    m_map.ReadPartitions();
    SetStartOffset();
    dbgprintf("m_dev_blocks = %d, m_dwStartOffset = 0x%4X\n", static_cast<int>(m_dev_blocks),
              m_dwStartOffset);
    RefusePartitionsPastTheWindow();
    m_map.SelectBlocks();
    m_map.AllocateMaps();
  }

  bool BadBlocksReadNotify() override {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    SetStartOffset();
    for (u32 d = 0; d < 4; ++d) {
      const bbm::BadList list = bbm::BadList::Of(*this, d);
      bbm::HostArray<u32>& positions = m_positions[d];
      positions.Release();
      if (list.Count() != 0)
        positions.AllocateOrRaise(m_prog_api_p, list.Count(), "Cannot allocate the bad position lists",
                                  kFile, __LINE__);
      u32 n = 0;
      for (const auto& e : list) positions[n++] = PositionOf(e.dwBadBlk);
      std::sort(positions.Get(), positions.Get() + n);
    }
    MapBlocks();
    return false;
  }

  bool HasSpecialBBmark() override { return false; }
  u16* GetSpecialBBmark() override { return nullptr; }

  void MapBlocks() {
    for (u32 d = 0; d < 4; ++d) {
      const std::span<const u32> positions(m_positions[d].Get(), m_positions[d].Size());
      m_map.FillMap(d);
      bool short_of_blocks = false;
      for (u32 i = 0; i < m_map.Count(); ++i) {
        if (!m_map.IsPartitionUsed(i)) continue;
        m_map.CountBad(d, i, positions);
        short_of_blocks = m_map.CapacityCheck(d, i) || short_of_blocks;
        m_map.ConsistencyCheck(i);
        if (m_map.Start(i) < WindowBlocks())
          MapInWindow(d, i, positions);
        else
          MapStartBlock(d, i);
      }
      if (short_of_blocks) continue;
      if (DataBlocksPlaced(d)) m_map.SharedBlockCheck(d);
    }
  }

 private:
  u32 BlockBytes() const { return m_page_size * m_dev_word_size * m_pages_per_blk; }
  u32 WindowBlocks() const { return static_cast<u32>(kWindowBytes / BlockBytes()); }

  void SetStartOffset() {
    const u64 size = u64{BlockBytes()} * m_dev_blocks;
    // The processor's addresses are 32 bits wide.
    if (size > 0xFFFFFFFFu)
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Device of 4 GiB or more is not supported.");
    m_dwStartOffset = size <= 0x08000000u ? 0x18000000u : size <= 0x10000000u ? 0x10000000u : 0;
  }

  // A partition from the window on gets a block for its start only: more data would be lost.
  void RefusePartitionsPastTheWindow() {
    for (u32 i = 0; i < m_map.Count(); ++i) {
      if (!m_map.IsPartitionUsed(i) || m_map.Start(i) < WindowBlocks() || m_map.Length(i) <= 1)
        continue;
      char text[128];
      std::snprintf(text, sizeof text,
                    "QMP Partition %u starts beyond the 512 MiB window: Length above 1 is not "
                    "supported.",
                    i + 1);
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, text);
    }
  }

  u32 PositionOf(u32 block) const {
    const u32 bytes = BlockBytes();
    return (((block * bytes) ^ kXorMask) - m_dwStartOffset) / bytes;
  }
  // NO_BLOCK for a position whose block lies outside the device.
  u32 BlockOf(u32 position) const {
    const u64 bytes = BlockBytes();
    const u64 block = ((position * bytes + m_dwStartOffset) ^ kXorMask) / bytes;
    return block < m_dev_blocks ? static_cast<u32>(block) : PartitionMap::NO_BLOCK;
  }

  void MapInWindow(u32 d, u32 i, std::span<const u32> positions) {
    const u32 start = m_map.Start(i);
    const u32 end = m_map.End(i);
    if (static_cast<s32>(start) > static_cast<s32>(end)) return;
    m_map.Walk(d, i, positions);
    u32* map = m_map.Map(d);
    for (u32 l = start; l <= end && l < m_dev_blocks; ++l)
      if (map[l] != PartitionMap::NO_BLOCK) map[l] = BlockOf(map[l]);
  }

  void MapStartBlock(u32 d, u32 i) {
    const u32 start = m_map.Start(i);
    const bbm::BadList list = bbm::BadList::Of(*this, d);
    if (start >= m_dev_blocks) return;
    u32* map = m_map.Map(d);
    if (list.Count() == 0 || list.table[0].dwBadBlk > start) {
      map[start] = start;
      return;
    }
    if (list.table[0].dwBadBlk != start) return;
    u32 p = start;
    for (u32 k = 0; k < list.Count() && list.table[k].dwBadBlk == p; ++k) ++p;
    map[start] = p < m_dev_blocks ? p : PartitionMap::NO_BLOCK;
  }

  // Every data block of the DUT has a block; a data block without one fails the DUT (its image
  // data would be lost) with the capacity text of its partition, and false is returned.
  bool DataBlocksPlaced(u32 d) {
    const u32* map = m_map.Map(d);
    for (u32 i = 0; i < m_map.Count(); ++i) {
      if (!m_map.IsPartitionUsed(i)) continue;
      const u64 to = std::min<u64>(u64{m_map.Start(i)} + m_map.Length(i), m_dev_blocks);
      for (u64 l = m_map.Start(i); l < to; ++l) {
        if (map[l] != PartitionMap::NO_BLOCK) continue;
        m_map.FailDut(d, i);
        return false;
      }
    }
    return true;
  }

  bbm::HostArray<u32> m_positions[4];  // per DUT, its bad blocks as positions, ascending
  u32 m_dwStartOffset = 0;
};

}  // namespace

BB_SCHEME_REGISTER(0x56, "BroadCom XOR Remapping", "BBMgr_BH200_Broadcom",
                   &BadBlockMgr::New<BBMgr_BH200_Broadcom>);
