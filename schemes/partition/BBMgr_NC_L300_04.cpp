// "NComputing L300 0.4": the QMP v2.1 partition model whose partition 0 is laid one to one onto
// the device (a bad block there gets no block and fails nothing), while partitions 1 and up skip
// their bad blocks as usual, with an unsigned capacity check, and fail a socket whose block 7 is
// bad. On a 16-bit bus the "BB Mark position" names the table entry itself.
#include "bbm/BadList.h"
#include "bbm/HostServices.h"
#include "platform/debug.h"
#include "schemes/partition/QMP21PartitionMap.h"

namespace {

constexpr const char* kFile = "BBMgr_NC_L300_04";
constexpr u32 kCheckedBlock = 7;

QMP21PartitionMap::Options SchemeOptions() {
  QMP21PartitionMap::Options o;
  o.map = QMP21PartitionMap::MapOptions(kFile);
  o.map.capacity_signed = false;
  o.map.marks.position_halved = false;
  return o;
}

class BBMgr_NC_L300_04 : public QMP21PartitionMap {
 public:
  explicit BBMgr_NC_L300_04(const BB_SCHEME_PARAMS& params)
      : QMP21PartitionMap(params, SchemeOptions()) {}
  ~BBMgr_NC_L300_04() override { dbgprintf("BBMgr_NC_L300_04: dtor\n"); }

  bool BadBlocksReadNotify() override {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    MapBlocks();
    return false;
  }

  void MapBlocks() {
    for (u32 d = 0; d < kMaxSockets; ++d) {
      m_map.FillMap(d);
      if (m_map.Count() > 0 && m_map.IsPartitionUsed(0)) MapOneToOne(d);
      bool short_of_blocks = false;
      for (u32 k = 1; k < m_map.Count(); ++k) {
        if (!m_map.IsPartitionUsed(k)) continue;
        m_map.CountBad(d, k);
        m_map.CapacityCheck(d, k);
        if (bbm::BadList::Of(*this, d).Has(kCheckedBlock))
          bbm::FailSocketF(m_prog_api_p, d, 0, 1, "Block#7 is bad on DUT%d \n",
                           static_cast<int>(SocketNumChange(d + 1)));
        m_map.ConsistencyCheck(k);
        m_map.Walk(d, k);
        short_of_blocks = short_of_blocks || m_map.ShortOfBlocks(d, k);
      }
      if (!short_of_blocks) m_map.SharedBlockCheck(d);
    }
  }

 private:
  // Partition 0's window onto the device blocks of the same data, none where DUT d lists the
  // block bad.
  void MapOneToOne(u32 d) {
    u32* map = m_map.Map(d);
    if (map == nullptr) return;
    const bbm::BadList bad = bbm::BadList::Of(*this, d);
    const u64 off = m_data_offset_blks;
    for (u64 l = u64{m_map.Start(0)} + off; l <= u64{m_map.End(0)} + off && l < m_dev_blocks; ++l) {
      const u64 block = l - off;
      map[l] = bad.Has(block) ? PartitionMap::NO_BLOCK : static_cast<u32>(block);
    }
  }
};

}  // namespace

BB_SCHEME_REGISTER(0xB6, "NComputing L300 0.4", kFile, &BadBlockMgr::New<BBMgr_NC_L300_04>);
