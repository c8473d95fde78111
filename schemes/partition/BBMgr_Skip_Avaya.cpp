// "Skip Avaya": "Skip Bad Blocks" over the whole device, with up to sixteen partitions ("QMP
// Partition n Start / End / Length") whose blocks behind the data are left out of the program
// selection. Page 0 of logical block 0 is generated per socket: a partition head that tells the
// target where nine named partitions lie on that socket's device (byte addresses of the main
// area), spare bytes 1-2 = 85 19, and a 13-byte BCH parity (t = 8, MSB first) of the first 512
// bytes of each main-area quarter in bytes 3-15 of the matching spare quarter.
#include <cstdio>
#include <cstring>

#include "bbm/BBMgr_Skip.h"
#include "bbm/ByteOrder.h"
#include "bbm/HostServices.h"
#include "ecc/BCHEncoder.h"
#include "platform/debug.h"
#include "schemes/partition/PartitionMap.h"

namespace {

constexpr const char* kFile = "BBMgr_Skip_Avaya";

// The partition head, one copy per DUT: little-endian words.
//   0  magic 0xB005F1AD     4  entry count (9)
//   8 + 28 j: start, length, space (bytes of the main area), name (16 bytes, NUL-padded)
//   260..427 zero
struct HeadLayout {
  static constexpr u32 kMagic = 0xB005F1ADu;
  static constexpr u32 kEntries = 9;
  static constexpr u32 kEntryOffset = 8;
  static constexpr u32 kEntryBytes = 28;
  static constexpr u32 kNameOffset = 12;  // within an entry
  static constexpr u32 kNameBytes = 16;
  static constexpr u32 kBytes = 428;
  static constexpr const char* kNames[kEntries] = {"boot1", "boot2", "ctrl",  "nvdata", "k0",
                                                   "k1",    "root0", "root1", "AvayaFS"};
};

// The head page's spare area and ECC.
struct HeadPageLayout {
  static constexpr u32 kSpareTag = 1;  // spare bytes 1, 2
  static constexpr u8 kTag[2] = {0x85, 0x19};
  static constexpr u32 kQuarters = 4;
  static constexpr u32 kEccData = 512;    // bytes at the start of each main quarter
  static constexpr u32 kEccOffset = 3;    // parity within each spare quarter
  static constexpr int kEccBytes = 13;
  static constexpr int kEccT = 8;
  static constexpr u32 kMinMain = kQuarters * kEccData;
  static constexpr u32 kMinSpare = kQuarters * (kEccOffset + kEccBytes);
};

// The host memory the head buffer and the page buffers take (the head copies use 1712 bytes).
constexpr u32 kHeadBufferBytes = 1812;
constexpr u32 kPageBufferExtra = 100;

class BBMgr_Skip_Avaya : public BBMgr_Skip {
 public:
  explicit BBMgr_Skip_Avaya(const BB_SCHEME_PARAMS& p) : BBMgr_Skip(p), m_parts(*this, MapOptions()) {}
  ~BBMgr_Skip_Avaya() override;

  void Initialize() override;
  bool BadBlocksReadNotify() override;
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;

  int GenerateHead();

 private:
  static PartitionMap::Options MapOptions();
  void CheckContiguity();
  [[noreturn]] void ContiguityFailure(u32 p);
  u8* Head(u32 dut) const { return m_head.Get() + dut * HeadLayout::kBytes; }

  PartitionMap m_parts;
  u32 m_blocksize = 0;
  bbm::HostArray<u8> m_head;
  bbm::HostArrays<u8> m_page;
};

PartitionMap::Options BBMgr_Skip_Avaya::MapOptions() {
  PartitionMap::Options o;
  o.file = kFile;
  o.partitions = 16;
  o.end_check = PartitionMap::END_UNCHECKED;
  o.select = PartitionMap::SELECT_PADS;
  o.pad_commit_each = false;
  o.pad_layout_check = false;  // the contiguity check below refuses what the walk leaves out
  o.optional_parameters = true;
  return o;
}

BBMgr_Skip_Avaya::~BBMgr_Skip_Avaya() {
  m_page.Release();
  m_head.Release();
  dbgprintf("BBMgr_Skip: dtor\n");
}

void BBMgr_Skip_Avaya::Initialize() {
  BadBlockMgr::Initialize();
  // Each main quarter must hold the 512 bytes its parity covers, each spare quarter 3 + 13 bytes.
  if (m_mainarea_sz_bytes < HeadPageLayout::kMinMain || m_spare_sz_bytes < HeadPageLayout::kMinSpare)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
               "Skip Avaya needs a main area of 2048 bytes and a spare area of 64 bytes at least.");

  m_parts.ReadPartitions();
  m_parts.SelectBlocks();
  m_prog_api_p->BlockFlagsCommit();

  m_blocksize = m_pages_per_blk * m_mainarea_sz_bytes;
  dbgprintf("m_blocksize = 0x%X\n", m_blocksize);

  // The head page is always programmed.
  m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, 0, true);
  m_prog_api_p->BlockFlagsCommit();

  CheckContiguity();

  if (m_head.Empty())
    m_head.AllocateOrRaise(m_prog_api_p, kHeadBufferBytes, "Cannot allocate the partition head",
                           kFile, __LINE__);
  for (u32 d = 0; d < kMaxSockets; ++d)
    if (m_page.At(d).Empty())
      m_page.At(d).AllocateOrRaise(m_prog_api_p, m_page_total_bytes + kPageBufferExtra,
                                   "Cannot allocate the partition head page", kFile, __LINE__, 0xFF);
}

// Partitions follow each other without a gap (Start of p + 1 = End of p + 1), and none is in use
// after one that is not.
void BBMgr_Skip_Avaya::CheckContiguity() {
  const u32 n = m_parts.Count();
  u32 p = 0;  // index: partition p + 1
  for (; p < n && m_parts.IsPartitionUsed(p); ++p) {
    if (p + 1 < n && m_parts.IsPartitionUsed(p + 1) && m_parts.Start(p + 1) != m_parts.End(p) + 1)
      ContiguityFailure(p + 1);
  }
  for (u32 q = p + 1; q < n; ++q)
    if (m_parts.IsPartitionUsed(q)) ContiguityFailure(q);
}

// Partition q + 1 (index q) does not start behind partition q's end; the partitions are printed
// by index.
void BBMgr_Skip_Avaya::ContiguityFailure(u32 q) {
  m_prog_api_p->EvtLogPost("BBMgr_Skip_Avaya::Initialize===> Partition table check failed!");
  char text[128];
  std::snprintf(text, sizeof text, "Partition %d start %d not contiguous with Parition %d end %d\n",
                static_cast<int>(q), static_cast<int>(m_parts.Start(q)), static_cast<int>(q - 1),
                static_cast<int>(m_parts.End(q - 1)));
  m_prog_api_p->EvtLogPost(text);
  ErrorRaise(ALG_ERR_RANGE, __LINE__, kFile, nullptr);
}

bool BBMgr_Skip_Avaya::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  GenerateHead();
  return false;
}

// Entry 0 starts at partition 1's first block on each DUT; every later entry starts where the
// one before ends. An entry's space runs up to and including the physical block of its
// partition's End. A partition not in use has start, length and space 0.
int BBMgr_Skip_Avaya::GenerateHead() {
  std::memset(m_head.Get(), 0, HeadLayout::kBytes * kMaxSockets);
  u32 first[4] = {};
  u32 last[HeadLayout::kEntries][4] = {};
  const bool used0 = m_parts.IsPartitionUsed(0);
  if (used0) BlockNumTranslate(m_parts.Start(0), first);
  for (u32 j = 0; j < HeadLayout::kEntries; ++j)
    if (m_parts.IsPartitionUsed(j)) BlockNumTranslate(m_parts.End(j), last[j]);

  using bbm::bytes::PutLe32;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    u8* head = Head(d);
    PutLe32(head, HeadLayout::kMagic);
    PutLe32(head + 4, HeadLayout::kEntries);
    u32 start = 0, space = 0;
    for (u32 j = 0; j < HeadLayout::kEntries; ++j) {
      u8* entry = head + HeadLayout::kEntryOffset + j * HeadLayout::kEntryBytes;
      u32 length = 0;
      if (!m_parts.IsPartitionUsed(j)) {
        start = space = 0;
      } else if (j == 0) {
        start = m_blocksize * first[d];
        length = m_blocksize * m_parts.Length(0);
        space = m_blocksize * (last[0][d] - first[d] + 1);
      } else {
        start += space;
        length = m_blocksize * m_parts.Length(j);
        space = m_blocksize * (last[j][d] - start / m_blocksize + 1);
      }
      PutLe32(entry, start);
      PutLe32(entry + 4, length);
      PutLe32(entry + 8, space);
      std::memcpy(entry + HeadLayout::kNameOffset, HeadLayout::kNames[j],
                  std::strlen(HeadLayout::kNames[j]));
    }
  }
  return 0;
}

void BBMgr_Skip_Avaya::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                   ImagePageInfo& window) {
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  mode = DATA_MODE_COMMON;
  if (block != 0 || page != 0) return;

  mode = DATA_MODE_PER_DUT;
  const u32 main_quarter = m_mainarea_sz_bytes / HeadPageLayout::kQuarters;
  const u32 spare_quarter = m_spare_sz_bytes / HeadPageLayout::kQuarters;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    u8* buf = m_page[d];
    std::memset(buf, 0xFF, m_page_total_bytes);
    std::memcpy(buf, Head(d), HeadLayout::kBytes);
    u8* spare = buf + m_mainarea_sz_bytes;
    std::memcpy(spare + HeadPageLayout::kSpareTag, HeadPageLayout::kTag, sizeof HeadPageLayout::kTag);
    for (u32 j = 0; j < HeadPageLayout::kQuarters; ++j)
      ecc::bch_ecc(buf + main_quarter * j, HeadPageLayout::kEccData,
                   spare + spare_quarter * j + HeadPageLayout::kEccOffset, HeadPageLayout::kEccBytes,
                   HeadPageLayout::kEccT);
    data[d] = buf;
  }
}

}  // namespace

BB_SCHEME_REGISTER(0x10B, "Skip Avaya", kFile, &BadBlockMgr::New<BBMgr_Skip_Avaya>);
