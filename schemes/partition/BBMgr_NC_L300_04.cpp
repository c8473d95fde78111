// "NComputing L300 0.4": the QMP v2.1 partition model whose partition 0 is laid one to one onto
// the device (a bad block there gets no block and fails nothing), while partitions 1 and up skip
// their bad blocks as usual, with an unsigned capacity check, and fail a socket whose block 7 is
// bad. On a 16-bit bus the "BB Mark position" names the table entry itself. Image data that no
// partition can place never vanish: a Length past its partition's End onto blocks of no partition
// (or past the device) is refused at set-up while the image holds data there, and a block that a
// socket's walk pushes past the device fails that socket while programming.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bbm/BadList.h"
#include "bbm/HostServices.h"
#include "bbm/LeftOutData.h"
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

  void Initialize() override {
    QMP21PartitionMap::Initialize();
    RefuseUnplacedData();
  }

  bool BadBlocksReadNotify() override {
    m_left_out.Reset();
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    MapBlocks();
    return false;
  }

  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override {
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (mode != DATA_MODE_COMMON || data[0] == nullptr) return;
    u16 lost = 0;
    for (u32 d = 0; d < kMaxSockets; ++d)
      if (LostOn(d, block)) lost = static_cast<u16>(lost | 1u << d);
    if (lost == 0) return;
    const u16 failed = m_left_out.Check(m_prog_api_p, block, page, data[0], m_page_sz_bytes, lost);
    for (u32 d = 0; d < kMaxSockets; ++d) {
      if ((failed & (1u << d)) == 0) continue;
      char text[64];
      std::snprintf(text, sizeof text, PartitionMap::CAPACITY_DUT,
                    static_cast<int>(DataPartitionOf(block)),
                    static_cast<int>(SocketNumChange(d + 1)));
      m_prog_api_p->EvtLogPost(text);
    }
  }

  void MapBlocks() {
    for (u32 d = 0; d < kMaxSockets; ++d) {
      m_map.MapDut(d, [&](u32 k) {
        if (k == 0) {
          MapOneToOne(d);  // never short of blocks
          return false;
        }
        m_map.CountBad(d, k);
        m_map.CapacityCheck(d, k);
        if (bbm::BadList::Of(*this, d).Has(kCheckedBlock))
          bbm::FailSocketF(m_prog_api_p, d, 0, 1, "Block#7 is bad on DUT%d \n",
                           static_cast<int>(SocketNumChange(d + 1)));
        m_map.ConsistencyCheck(k);
        m_map.Walk(d, k);
        return m_map.ShortOfBlocks(d, k);
      });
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

  // A data block of a partition in use (Start + offset to Start + Length + offset - 1) gets no
  // block on any socket when it lies outside every partition's window, past the device, or was
  // left unselected by a Length that wraps the selection's bounds: with image data there the
  // job is refused.
  void RefuseUnplacedData() {
    const u64 off = m_data_offset_blks;
    const u32 limit = std::max(m_dev_blocks, m_img_blocks);
    std::vector<s32> windows(static_cast<size_t>(limit) + 1, 0);
    std::vector<s32> data(static_cast<size_t>(limit) + 1, 0);
    auto add = [&](std::vector<s32>& edges, u64 from, u64 to) {
      to = std::min<u64>(to, limit);
      if (from >= to) return;
      ++edges[static_cast<size_t>(from)];
      --edges[static_cast<size_t>(to)];
    };
    for (u32 k = 0; k < m_map.Count(); ++k) {
      if (!m_map.IsPartitionUsed(k)) continue;
      const u64 from = u64{m_map.Start(k)} + off;
      add(windows, from, std::min<u64>(u64{m_map.End(k)} + off + 1, m_dev_blocks));
      add(data, from, from + m_map.Length(k));
    }
    std::vector<u8> page(m_page_sz_bytes);
    s32 in_window = 0, in_data = 0;
    for (u32 l = 0; l < limit; ++l) {
      in_window += windows[l];
      in_data += data[l];
      if (in_data == 0 || l < off) continue;
      if (l < m_dev_blocks && in_window != 0 && m_prog_api_p->BlockFlagGet(BLKFLAG_PROGRAM, l))
        continue;
      if (ImageBlockErased(l, page)) continue;
      char text[96];
      std::snprintf(text, sizeof text,
                    "Image Error: Partition %d data run past its End onto blocks of no partition.",
                    static_cast<int>(DataPartitionOf(l)));
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, File(), text);
    }
  }

  // The image's pages of a logical block are all 0xFF (or not in the image).
  bool ImageBlockErased(u32 logical, std::vector<u8>& page) const {
    const u64 at = u64{logical} * m_pages_per_blk * m_page_sz_bytes;
    for (u32 p = 0; p < m_pages_per_blk; ++p) {
      const u64 offset = at + u64{p} * m_page_sz_bytes;
      if (offset > 0xFFFFFFFFu) return false;  // beyond what the image can be asked for
      std::fill(page.begin(), page.end(), 0xFF);
      u8* buf = page.data();
      m_prog_api_p->ImageBufGet(static_cast<u32>(offset), &buf, m_page_sz_bytes);
      if (!bbm::LeftOutDataGuard::Erased(page.data(), m_page_sz_bytes)) return false;
    }
    return true;
  }

  bool InOneToOneWindow(u32 logical) const {
    if (m_map.Count() == 0 || !m_map.IsPartitionUsed(0)) return false;
    const u64 off = m_data_offset_blks;
    return u64{m_map.Start(0)} + off <= logical && logical <= u64{m_map.End(0)} + off;
  }

  // A programmed logical block without a block on DUT d, other than a bad block of partition 0
  // (left out there by design).
  bool LostOn(u32 d, u32 logical) const {
    const u32* map = m_map.Map(d);
    if (map == nullptr || logical >= m_dev_blocks || map[logical] < m_dev_blocks) return false;
    return !(InOneToOneWindow(logical) &&
             bbm::BadList::Of(*this, d).Has(u64{logical} - m_data_offset_blks));
  }

  // The first partition in use whose data (Start to Start + Length - 1, behind the header) hold
  // the logical block.
  u32 DataPartitionOf(u32 logical) const {
    const u64 off = m_data_offset_blks;
    for (u32 k = 0; k < m_map.Count(); ++k) {
      if (!m_map.IsPartitionUsed(k)) continue;
      const u64 from = u64{m_map.Start(k)} + off;
      if (from <= logical && logical < from + m_map.Length(k)) return k;
    }
    return 0;
  }

  bbm::LeftOutDataGuard m_left_out;
};

}  // namespace

BB_SCHEME_REGISTER(0xB6, "NComputing L300 0.4", kFile, &BadBlockMgr::New<BBMgr_NC_L300_04>);
