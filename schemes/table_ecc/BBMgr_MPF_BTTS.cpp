// "Skip MPF BTSS" (0xED): the image in 16 QMP partitions (Start, End, Length, Attribute), each
// absorbing its own bad blocks; block 0 is always programmed, and its pages 0-2 carry the
// socket's bad-block list and page 3 its status page (below), built in the host's work space.
// Each page ends its fields with a CRC-16 (0x8005, initial 0x4F4E, MSB-first, low byte first) and
// has, per 512-byte sector i, a 13-byte BCH parity (m = 13, t = 8, MSB-first) at spare 4 + 14i.
// Laid out for pages of 2048 + 64 bytes.
//
// List page                       Status page
//   0-3    BA DD B1 0C              0-3        'S' 'T' 'A' 'T'
//   4-5    n (big-endian)           4-5        n (big-endian)
//   6..    n bad blocks, 16-bit     6-9        00 01 00 01
//          big-endian, ascending    10-15      00
//   6 + 2n CRC of bytes 0 .. 5 + 2n 1266-1269  00
//                                   2020-2021  CRC of bytes 0-2019
// every other main byte 0xFF.
#include <algorithm>
#include <cstring>

#include "bbm/ByteOrder.h"
#include "ecc/BCHEncoder.h"
#include "ecc/crc.h"
#include "platform/debug.h"
#include "schemes/partition/QMPPartitionMap.h"

namespace {

constexpr const char* kFile = "BBMgr_MPF_BTTS";

constexpr u32 kMainBytes = 2048;
constexpr u32 kSpareBytes = 64;
constexpr u32 kWorkSpaceBytes = 0x4200;  // eight pages of 2112 bytes
constexpr u32 kSectorBytes = 512;
constexpr u32 kSectors = kMainBytes / kSectorBytes;
constexpr u32 kParityAt = 4;  // spare byte of sector 0's parity
constexpr u32 kParityStep = 14;
constexpr u32 kListPages = 3;  // pages 0-2 of block 0; page 3 is the status page

constexpr u8 kListMagic[4] = {0xBA, 0xDD, 0xB1, 0x0C};
constexpr u32 kCountAt = 4;
constexpr u32 kListAt = 6;
// Entries that leave room for the CRC in the main area.
constexpr u32 kListRoom = (kMainBytes - kListAt - 2) / 2;

constexpr u8 kStatusMagic[4] = {0x53, 0x54, 0x41, 0x54};
constexpr u8 kStatusFlags[4] = {0x00, 0x01, 0x00, 0x01};  // bytes 6-9
constexpr u32 kStatusFlagsAt = 6;
struct ZeroRun {
  u32 at, count;
};
constexpr ZeroRun kStatusZeros[] = {{10, 6}, {1266, 4}};
constexpr u32 kStatusCrcAt = 2020;

const ecc::BCHEncoder& SectorCode() {
  static const ecc::BCHEncoder code(0x201B, 8, ecc::BitOrder::MsbFirst);
  return code;
}

PartitionMap::Options MapOptions() {
  PartitionMap::Options o;
  o.file = kFile;
  o.end_check = PartitionMap::END_BEYOND;
  o.select = PartitionMap::SELECT_DATA_ONLY;
  o.select_block0 = true;
  o.read_attribute = true;
  o.capacity_text = PartitionMap::CAPACITY_DUT;
  return o;
}

class BBMgr_MPF_BTTS : public QMPPartitionMap {
 public:
  explicit BBMgr_MPF_BTTS(const BB_SCHEME_PARAMS& params)
      : QMPPartitionMap(params, MapOptions()),
        m_dwMainBytes(m_dev_word_size * m_page_size),
        m_dwSpareBytes(m_dev_word_size * m_spare_size),
        m_dwPageBytes(m_dwMainBytes + m_dwSpareBytes) {}
  ~BBMgr_MPF_BTTS() override { dbgprintf("BBMgr_MPF_BTTS: dtor\n"); }

  void Initialize() override {
    // The pages and the work space are laid out for 2048 + 64 bytes only.
    if (m_dwMainBytes != kMainBytes || m_dwSpareBytes != kSpareBytes)
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "BTSS pages need 2048 + 64 bytes per page.");
    // List entries are 16 bits wide, and every listed block has to fit the list page.
    if (m_dev_blocks > 0x10000u)
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Device blocks exceed 16-bit list entries.");
    m_blk_bad_max = std::min(m_blk_bad_max, kListRoom);
    BadBlockMgr::Initialize();
    m_map.ReadPartitions();
    m_map.SelectBlocks();
    m_dwWorkSpaceSize = m_prog_api_p->WorkSpaceGet(reinterpret_cast<void**>(&m_pWorkSpace));
    if (m_dwWorkSpaceSize < kWorkSpaceBytes || m_pWorkSpace == nullptr)
      ErrorRaise(ALG_ERR_NO_MEMORY, __LINE__, kFile,
                 "Work Space not large enough, check Database !!!");
    m_map.AllocateMaps();
  }

  bool HasSpecialBBmark() override { return false; }
  u16* GetSpecialBBmark() override { return nullptr; }

  bool BadBlocksReadNotify() override {
    const bool stop = BadBlockMgr::BadBlocksReadNotify();
    if (!stop) MapBlocks();
    std::memset(m_pWorkSpace, 0xFF, m_dwWorkSpaceSize);
    for (u32 d = 0; d < kMaxSockets; ++d) {
      BuildListPage(d, ListPage(d));
      BuildStatusPage(d, StatusPage(d));
    }
    return stop;
  }

  using BBMgr_Skip::BlockNumTranslate;
  void BlockNumTranslate(u32 logical, u32 phys[4]) override {
    m_map.BlockNumTranslate(logical, phys);
    // Block 0 outside every partition stays on device block 0, which no partition maps onto.
    if (logical == 0)
      for (u32 d = 0; d < kMaxSockets; ++d)
        if (phys[d] == PartitionMap::NO_BLOCK) phys[d] = 0;
  }

  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override {
    if (block != 0 || page > kListPages) {
      BadBlockMgr::PageDataGet(block, page, mode, data, window);
      return;
    }
    mode = DATA_MODE_PER_DUT;
    for (u32 d = 0; d < kMaxSockets; ++d) data[d] = page < kListPages ? ListPage(d) : StatusPage(d);
  }

 private:
  u8* ListPage(u32 d) const { return m_pWorkSpace + 2 * d * m_dwPageBytes; }
  u8* StatusPage(u32 d) const { return ListPage(d) + m_dwPageBytes; }

  u32 ListedCount(u32 d) const { return std::min(m_bad_blk_cnt[d], kListRoom); }

  void BuildListPage(u32 d, u8* p) const {
    const u32 n = ListedCount(d);
    std::memcpy(p, kListMagic, sizeof kListMagic);
    bbm::bytes::PutBe16(p + kCountAt, n);
    for (u32 j = 0; j < n; ++j)
      bbm::bytes::PutBe16(p + kListAt + 2 * j, m_bad_blk_table[d][j].dwBadBlk);
    const u32 crc_at = kListAt + 2 * n;
    bbm::bytes::PutLe16(p + crc_at, ecc::crc16_8005_4f4e(p, crc_at));
    SectorParities(p);
  }

  void BuildStatusPage(u32 d, u8* p) const {
    std::memcpy(p, kStatusMagic, sizeof kStatusMagic);
    bbm::bytes::PutBe16(p + kCountAt, ListedCount(d));
    std::memcpy(p + kStatusFlagsAt, kStatusFlags, sizeof kStatusFlags);
    for (const ZeroRun& z : kStatusZeros) std::memset(p + z.at, 0, z.count);
    bbm::bytes::PutLe16(p + kStatusCrcAt, ecc::crc16_8005_4f4e(p, kStatusCrcAt));
    SectorParities(p);
  }

  void SectorParities(u8* p) const {
    for (u32 i = 0; i < kSectors; ++i)
      SectorCode().Encode(p + kSectorBytes * i, kSectorBytes,
                          p + m_dwMainBytes + kParityAt + kParityStep * i);
  }

  u32 m_dwMainBytes;
  u32 m_dwSpareBytes;
  u32 m_dwPageBytes;
  u32 m_dwWorkSpaceSize = 0;
  u8* m_pWorkSpace = nullptr;
};

}  // namespace

BB_SCHEME_REGISTER(0xED, "Skip MPF BTSS", kFile, &BadBlockMgr::New<BBMgr_MPF_BTTS>);
