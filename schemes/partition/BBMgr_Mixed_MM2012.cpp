// "BBM Mixed MM2012": a device described by typed partition entries, on large-page devices.
// Blocks 1-3 hold three boot-loader copies, each behind a generated boot header page (the image
// moved down one page); a three-block RAW persistence window slides past bad blocks; RSC
// partitions (25-block windows) and ARM DSP instances (80-block windows) skip bad blocks inside
// their windows; every other block is written one to one, and the reserved area at the device
// end is never programmed. Each socket gets a descriptor page (where its windows ended up) in
// the last page of block 0 and page 0 of the RAW block.
#include <cstdio>
#include <cstring>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "bbm/BadList.h"
#include "bbm/ByteOrder.h"
#include "bbm/HostServices.h"
#include "bbm/LeftOutData.h"
#include "bbm/SkipCommon.h"
#include "platform/debug.h"

namespace {

constexpr const char* kFile = "BBMgr_Mixed_MM2012";
constexpr u32 kNone = 0xFFFFFFFFu;

// Entry types (bits 31-24 of "MM2012 Partition n Attribute") and their ranges.
struct EntryTypes {
  static constexpr u32 kAttributes = 256;
  static constexpr u32 kEnd = 0xFFFFFFFFu;
  static constexpr u32 kBoot = 0x20, kBootLast = 0x2F;
  static constexpr u32 kRaw = 0x30;
  static constexpr u32 kRsc = 0x40, kRscLast = 0x6F;
  static constexpr u32 kCompanion = 0x70, kCompanionLast = 0x9F;
  static constexpr u32 kFirst = 0xA0, kFirstLast = 0xAF;
  static constexpr u32 kSecond = 0xB0, kSecondLast = 0xBF;
  static constexpr u32 kBootCopies = 3;  // blocks 1, 2, 3
  static constexpr u32 kCompanionRoom = 50;
};

// Windows, in blocks.
constexpr u32 kRawBlocks = 3;
constexpr u32 kRscWindow = 25;
constexpr u32 kInstanceWindow = 80;
constexpr u32 kSpareBytes = 64;
constexpr u32 kReservedDefault = 16;

// The boot header page: 0xFF, then 128 little-endian words.
//   0 magic   1 "StartBootAddr"   2 pages of the copy   3 its start block   4 first code page (1)
//   5-19 the fixed words of "bootHeaderVersion"   20-127 zero
struct BootHeader {
  static constexpr u32 kMagic = 0xA1ACED00u;
  static constexpr u32 kWords = 128;
  static constexpr u32 kFixedFrom = 5;
  static constexpr u32 kFixed = 15;
  static constexpr u32 kVersions = 3;
  static constexpr u32 kFixedWords[kVersions][kFixed] = {
      {0x40900000, 0x12345678, 0xA1ACEDEF, 0x0104886C, 0x00000700, 0x00800000, 0x00000080,
       0x12923252, 0x000A0006, 0x1F20011F, 0x02F25F13, 0x0000C621, 0x00000759, 0x10912A0A,
       0x00090005},
      {0x40900000, 0x12345678, 0xA1ACEDEF, 0x0104886C, 0x00000700, 0x00800000, 0x00000080,
       0x12923252, 0x000A0006, 0x1F300016, 0x03F27F13, 0x0001C621, 0x000007DF, 0x10912A0A,
       0x00090005},
      {0x40900000, 0x12345678, 0xA1ACEDEF, 0x01080840, 0x00000200, 0x00800000, 0x00000080,
       0x12923252, 0x000A0006, 0x1F200119, 0x02F24F22, 0x0000C621, 0x00000759, 0x0A492189,
       0x00070004},
  };
};

// The descriptor page of one socket: 0xFF, then little-endian words ("block" = that socket's
// block of the logical block named).
//   200 j       instance j: first partition's block, pages, bytes, checksum
//   200 j + 100 second partition's block, 0, pages, bytes, 1, 1
//   400         RAW window start, end, instance-area end, last block
//   416         RSC partitions (one byte, three zero bytes)
//   420 + 32 j  RSC j: attribute bits 23-0, companion start block, page, bytes, block, start page,
//               pages, bytes
//   2044        34 12 55 AA when there is an instance
// Written in that order from 400 on: instances 2 and up overlap the fields at 400 and after.
struct Descriptor {
  static constexpr u32 kInstance = 200;
  static constexpr u32 kSecond = 100;
  static constexpr u32 kRaw = 400;
  static constexpr u32 kRscCount = 416;
  static constexpr u32 kRsc = 420;
  static constexpr u32 kRscBytes = 32;
  static constexpr u32 kEndMark = 2044;
  static constexpr u8 kEndBytes[4] = {0x34, 0x12, 0x55, 0xAA};
  static constexpr u32 kMaxInstances = 10;  // instance 10's records would leave the page
  static constexpr u32 kMaxRsc = (kEndMark - kRsc) / kRscBytes;
};

constexpr const char* kNoMemory = "No Enough memory allocated\n";

struct Part {
  u32 start = 0, page = 0, size = 0, pages = 0, end = 0, attribute = 0;
};

class BBMgr_Mixed_MM2012 : public BadBlockMgr {
 public:
  explicit BBMgr_Mixed_MM2012(const BB_SCHEME_PARAMS& p)
      : BadBlockMgr(p), m_reserved(kReservedDefault), m_next_block(p.dev_blocks) {}
  ~BBMgr_Mixed_MM2012() override;

  void Initialize() override;
  bool BadBlocksReadNotify() override;
  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  u32 NumBlocksProgGet() override;
  u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  // PageDataGetRead: the base placement.
  bool BBMDisturbBlankCheck() override { return true; }

  void MapBlocks();

 private:
  [[noreturn]] void Refuse(u16 line, const char* text) const {
    ErrorRaise(ALG_ERR_GENERAL, line, kFile, text);
  }
  u32 Get(const char* format, u32 n, bool required, u32* value);
  void ReadEntries(const std::vector<u32>& attributes);
  void CheckWindows();
  void MapWindow(u32 d, u32 start, u32 blocks);
  void FreeDisplacedBlocks(u32 d);
  void BuildBootPages();
  void BuildDescriptor(u32 d);
  u32 PagesOf(u32 bytes) const { return (bytes + m_mainarea_sz_bytes - 1) / m_mainarea_sz_bytes; }
  u32 EndOf(u32 start, u32 pages) const {
    return start + (pages + m_pages_per_blk - 1) / m_pages_per_blk;
  }
  bool InOverride(u32 block) const;
  u32 WindowEnd(u32 block) const;
  u16 DisplacedDuts(u32 block) const;
  template <class T>
  void Size(bbm::HostArray<T>& a, u32 count) {
    if (count == 0) {
      a.Release();
    } else if (a.Size() != count) {
      a.AllocateOrRaise(m_prog_api_p, count, kNoMemory, kFile, __LINE__, T{}, ALG_ERR_GENERAL);
    } else {
      a.Fill(T{});
    }
  }

  u32 m_reserved;
  u32 m_next_block;  // "MON: Next Block of Reserved Area": read, not used
  u32 m_boot_version = 0;
  u32 m_start_boot_addr = 0;

  u32 m_boot_count = 0, m_rsc_count = 0, m_companion_count = 0, m_first_count = 0,
      m_second_count = 0;
  bool m_has_raw = false;
  u32 m_raw_start = 0;
  bbm::HostArray<Part> m_boot;
  bbm::HostArray<Part> m_rsc;
  bbm::HostArray<Part> m_companion;  // fixed room, one per RSC index
  bbm::HostArray<Part> m_first;
  bbm::HostArray<Part> m_second;
  bbm::HostArray<u32> m_checksum;

  bbm::HostArrays<u32> m_dwBlockMap;
  bbm::HostArrays<u8> m_descriptor;
  bbm::HostArray<u8> m_boot_page[EntryTypes::kBootCopies];
  u32 m_raw_window[4][2] = {};
  u32 m_instance_end = kNone;
  u32 m_last_block = 0;
  bbm::LeftOutDataGuard m_left_out;
};

BBMgr_Mixed_MM2012::~BBMgr_Mixed_MM2012() {
  for (auto& p : m_boot_page) p.Release();
  m_descriptor.Release();
  m_dwBlockMap.Release();
  dbgprintf("BBMgr_Mixed_MM2012: dtor\n");
}

u32 BBMgr_Mixed_MM2012::Get(const char* format, u32 n, bool required, u32* value) {
  char name[64];
  std::snprintf(name, sizeof name, format, static_cast<int>(n));
  if (required) return static_cast<u32>(SFValueGetPrivate(name, value, __LINE__, kFile));
  return static_cast<u32>(m_prog_api_p->SFValueGet(name, value));
}

void BBMgr_Mixed_MM2012::Initialize() {
  BadBlockMgr::Initialize();

  // All 256 attributes are read; the list ends at the first 0xFFFFFFFF, and only entries before
  // the end are counted.
  std::vector<u32> attributes(EntryTypes::kAttributes, EntryTypes::kEnd);
  for (u32 i = 0; i < EntryTypes::kAttributes; ++i)
    Get("MM2012 Partition %d Attribute", i + 1, true, &attributes[i]);
  m_boot_count = m_rsc_count = m_companion_count = m_first_count = m_second_count = 0;
  for (u32 a : attributes) {
    if (a == EntryTypes::kEnd) break;
    const u32 type = a >> 24;
    if (type >= EntryTypes::kBoot && type <= EntryTypes::kBootLast) ++m_boot_count;
    if (type >= EntryTypes::kRsc && type <= EntryTypes::kRscLast) ++m_rsc_count;
    if (type >= EntryTypes::kCompanion && type <= EntryTypes::kCompanionLast) ++m_companion_count;
    if (type >= EntryTypes::kFirst && type <= EntryTypes::kFirstLast) ++m_first_count;
    if (type >= EntryTypes::kSecond && type <= EntryTypes::kSecondLast) ++m_second_count;
  }
  if (m_boot_count > EntryTypes::kBootCopies)
    Refuse(__LINE__, "More than three bootloader partitions\n");
  if (m_first_count > m_second_count)
    Refuse(__LINE__, "An ARM DSP instance has no second partition\n");
  if (m_first_count > Descriptor::kMaxInstances)
    Refuse(__LINE__, "Too many ARM DSP instances for the descriptor page\n");
  if (m_rsc_count > Descriptor::kMaxRsc)
    Refuse(__LINE__, "Too many RSC partitions for the descriptor page\n");

  Size(m_boot, m_boot_count);
  Size(m_rsc, m_rsc_count);
  Size(m_companion, EntryTypes::kCompanionRoom);
  Size(m_first, m_first_count);
  Size(m_second, m_second_count);
  Size(m_checksum, m_first_count);
  for (u32 d = 0; d < kMaxSockets; ++d)
    if (m_descriptor.At(d).Empty())
      m_descriptor.At(d).AllocateOrRaise(m_prog_api_p, m_page_total_bytes, kNoMemory, kFile,
                                         __LINE__, 0xFF, ALG_ERR_GENERAL);

  ReadEntries(attributes);

  if (m_spare_size * m_dev_word_size != kSpareBytes)
    Refuse(__LINE__, "Only Large page devices supportted by this BBM now");

  u32 value = 0;
  if (m_prog_api_p->SFValueGet("MON: Number of Reserved blocks", &value) == 0)
    Refuse(__LINE__, "Missed Special Feature 'MON: Number of Reserved blocks'");
  if (value > m_dev_blocks)
    Refuse(__LINE__, "the value of 'MON: Number of Reserved blocks' is over range!");
  if (4ull * value + 4 >= m_mainarea_sz_bytes)
    Refuse(__LINE__, "No Enough space for the BB table\n");
  m_reserved = value;
  dbgprintf("Number of Reserved blocks=#%d\n", static_cast<int>(m_reserved));
  CheckWindows();

  if (m_prog_api_p->SFValueGet("MON: Next Block of Reserved Area", &value) != 0)
    m_next_block = value;
  if (m_prog_api_p->SFValueGet("Spare area", &value) != 0 && value != 0)
    dbgprintf("Need to Update ECC field\n");
  m_prog_api_p->SFValueGet("ECC Byte Swap Enable", &value);
  m_prog_api_p->SFValueGet("MON: Force filling FF to reserved bad block tables", &value);
  m_boot_version = 0;
  m_start_boot_addr = 0;
  m_prog_api_p->SFValueGet("bootHeaderVersion", &m_boot_version);
  m_prog_api_p->SFValueGet("StartBootAddr", &m_start_boot_addr);
  for (u32 j = 0; j < m_first_count; ++j) Get("ARMDSP Checksum %d ", j, true, &m_checksum[j]);

  for (u32 b = m_dev_blocks - m_reserved; b < m_dev_blocks; ++b)
    m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, b, false);
  m_prog_api_p->BlockFlagsCommit();

  for (u32 d = 0; d < kMaxSockets; ++d)
    if (m_dwBlockMap.At(d).Empty())
      m_dwBlockMap.At(d).AllocateOrRaise(m_prog_api_p, m_dev_blocks, kNoMemory, kFile, __LINE__,
                                         kNone, ALG_ERR_GENERAL);
  for (u32 i = 0; i < EntryTypes::kBootCopies; ++i)
    if (m_boot_page[i].Empty())
      m_boot_page[i].AllocateOrRaise(m_prog_api_p, m_page_sz_bytes, kNoMemory, kFile, __LINE__,
                                     0xFF, ALG_ERR_GENERAL);
}

// The entries before the end of the list. The types of a range are used densely from the range's
// first type, each once; there is exactly one RAW entry.
void BBMgr_Mixed_MM2012::ReadEntries(const std::vector<u32>& attributes) {
  struct Range {
    u32 first, last, count;
    bbm::HostArray<Part>* parts;
    std::vector<bool> seen;
  };
  Range ranges[] = {
      {EntryTypes::kBoot, EntryTypes::kBootLast, m_boot_count, &m_boot, {}},
      {EntryTypes::kRsc, EntryTypes::kRscLast, m_rsc_count, &m_rsc, {}},
      {EntryTypes::kCompanion, EntryTypes::kCompanionLast, m_companion_count, &m_companion, {}},
      {EntryTypes::kFirst, EntryTypes::kFirstLast, m_first_count, &m_first, {}},
      {EntryTypes::kSecond, EntryTypes::kSecondLast, m_second_count, &m_second, {}}};
  for (Range& r : ranges) r.seen.assign(r.count, false);
  m_has_raw = false;
  m_raw_start = 0;

  char text[128];
  for (u32 i = 0; i < EntryTypes::kAttributes && attributes[i] != EntryTypes::kEnd; ++i) {
    const u32 type = attributes[i] >> 24;
    Range* range = nullptr;
    for (Range& r : ranges)
      if (type >= r.first && type <= r.last) range = &r;
    if (range == nullptr && type != EntryTypes::kRaw) continue;

    Part e;
    Get("MM2012 Partition %d StartBlk", i + 1, true, &e.start);
    Get("MM2012 Partition %d StartPage", i + 1, true, &e.page);
    Get("MM2012 Partition %d SizeByte", i + 1, true, &e.size);

    if (type == EntryTypes::kRaw) {
      if (m_has_raw) Refuse(__LINE__, "More than one RAW Persistence Partition\n");
      if (e.start > m_dev_blocks)
        Refuse(__LINE__, "Partition RAW start block over the device size\n");
      m_has_raw = true;
      m_raw_start = e.start;
      continue;
    }
    const u32 index = type - range->first;
    if (index >= range->count || range->seen[index]) {
      std::snprintf(text, sizeof text,
                    "MM2012 Partition %d: type 0x%02X repeated or not numbered from 0x%02X\n",
                    static_cast<int>(i + 1), type, range->first);
      Refuse(__LINE__, text);
    }
    range->seen[index] = true;
    const bool rsc = type >= EntryTypes::kRsc && type <= EntryTypes::kRscLast;
    const bool instance = type >= EntryTypes::kFirst && type <= EntryTypes::kSecondLast;
    if ((rsc || instance || range->parts == &m_boot) && e.start > m_dev_blocks)
      Refuse(__LINE__, rsc ? "Partition RSC start block over the device size\n"
                           : "Partition start block over the device size\n");
    if (rsc || instance || range->parts == &m_boot) e.pages = PagesOf(e.size);
    if (rsc || instance) e.end = EndOf(e.start, e.pages);
    if (rsc) e.attribute = attributes[i] & 0xFFFFFF;
    (*range->parts)[index] = e;
  }
  if (!m_has_raw) Refuse(__LINE__, "No RAW Persistence Partition\n");
  for (u32 d = 0; d < kMaxSockets; ++d) {
    m_raw_window[d][0] = m_raw_start;
    m_raw_window[d][1] = m_raw_start + 2;
  }
}

// Every window lies below the reserved area, and a second instance partition starts on the
// device (the descriptor names its block).
void BBMgr_Mixed_MM2012::CheckWindows() {
  const u64 top = m_dev_blocks - m_reserved;
  if (m_raw_start + u64{kRawBlocks} > top)
    Refuse(__LINE__, "Partition RAW start block over the device size\n");
  for (u32 j = 0; j < m_rsc_count; ++j)
    if (m_rsc[j].start + u64{kRscWindow} > top)
      Refuse(__LINE__, "Partition RSC start block over the device size\n");
  for (u32 j = 0; j < m_first_count; ++j)
    if (m_first[j].start + u64{kInstanceWindow} > top || m_second[j].start >= m_dev_blocks)
      Refuse(__LINE__, "Partition start block over the device size\n");
}

u32 BBMgr_Mixed_MM2012::NumBlocksProgGet() {
  const u32 top = m_dev_blocks - m_reserved;
  return m_img_blocks < top ? m_img_blocks : top;
}

void BBMgr_Mixed_MM2012::BlockNumTranslate(u32 logical, u32 phys[4]) {
  for (u32 d = 0; d < kMaxSockets; ++d) {
    const u32* map = m_dwBlockMap[d];
    phys[d] = map != nullptr && logical < m_dev_blocks ? map[logical] : kNone;
  }
}

bool BBMgr_Mixed_MM2012::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  m_left_out.Reset();
  bool stop = false;
  char text[96];
  for (u32 d = 0; d < kMaxSockets; ++d) {
    std::memset(m_descriptor[d], 0xFF, m_page_total_bytes);
    const bbm::BadList list = bbm::BadList::Of(*this, d);
    if (list.Count() > m_reserved) {
      std::snprintf(text, sizeof text,
                    "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                    static_cast<int>(list.Count()), static_cast<int>(SocketNumChange(d + 1)),
                    static_cast<int>(m_reserved));
      if (bbm::FailSocket(m_prog_api_p, d, text)) stop = true;
    } else if (list.Count() >= 3 && list.table[0].dwBadBlk == 1 && list.table[1].dwBadBlk == 2 &&
               list.table[2].dwBadBlk == 3) {
      if (bbm::FailSocket(m_prog_api_p, d, "All three bootloader block are bad. Bad device \n"))
        stop = true;
    }
  }
  if (!stop) MapBlocks();
  BuildBootPages();
  for (u32 d = 0; d < kMaxSockets; ++d) BuildDescriptor(d);
  return stop;
}

void BBMgr_Mixed_MM2012::MapBlocks() {
  m_instance_end = m_first_count == 0 ? kNone : m_first[m_first_count - 1].start + kInstanceWindow;
  m_last_block = m_dev_blocks - 1;
  // Without an RSC partition the RAW window may slide up to the reserved area.
  const u32 raw_limit = m_rsc_count != 0 ? m_rsc[0].start : m_dev_blocks - m_reserved;
  char text[96];
  for (u32 d = 0; d < kMaxSockets; ++d) {
    u32* map = m_dwBlockMap[d];
    for (u32 b = 0; b < m_dev_blocks; ++b) map[b] = b;
    const bbm::BadList list = bbm::BadList::Of(*this, d);
    for (const auto& e : list)
      if (e.dwBadBlk <= 3) map[e.dwBadBlk] = kNone;
    m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, 0, true);

    u32& start = m_raw_window[d][0];
    u32& end = m_raw_window[d][1];
    start = m_raw_start;
    end = m_raw_start + 2;
    for (const auto& e : list) {
      if (e.dwBadBlk >= start && e.dwBadBlk <= end) {
        start = e.dwBadBlk + 1;
        end = e.dwBadBlk + 3;
      }
    }
    if (end >= raw_limit) {
      dbgprintf("m_endRaw[socket]=%d,m_dwRSCStartBlk[0]=%d", static_cast<int>(end),
                static_cast<int>(raw_limit));
      Refuse(__LINE__, "Too many bad blocks in RAW Persitence Partition\n");
    }
    for (u32 k = 0; k < kRawBlocks; ++k) map[m_raw_start + k] = start + k;
    // The configured block: its page 0 carries the descriptor.
    m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, m_raw_start, true);

    for (u32 j = 0; j < m_rsc_count; ++j) {
      const Part& r = m_rsc[j];
      MapWindow(d, r.start, kRscWindow);
      const u32 at = r.end < m_dev_blocks ? map[r.end] : kNone;
      if (at >= r.start + kRscWindow) {
        dbgprintf("m_dwRSCEndBlk[%d] = %d, m_dwBlockMap[socket] = %d\n", static_cast<int>(j),
                  static_cast<int>(r.end), static_cast<int>(at));
        Refuse(__LINE__, "Too many bad blocks in RSC Partition\n");
      }
    }
    for (u32 j = 0; j < m_first_count; ++j) {
      const u32 s = m_first[j].start;
      MapWindow(d, s, kInstanceWindow);
      const u32 e = m_second[j].end;
      const u32 at = e < m_dev_blocks ? map[e] : kNone;
      if (at >= s + kInstanceWindow) {
        std::snprintf(text, sizeof text, "Too many bad blocks in ARM DSP instance %d Partition\n",
                      static_cast<int>(j));
        Refuse(__LINE__, text);
      }
    }
    FreeDisplacedBlocks(d);
  }
  m_prog_api_p->BlockFlagsCommit();
}

void BBMgr_Mixed_MM2012::MapWindow(u32 d, u32 start, u32 blocks) {
  u32 phys[4];
  for (u32 l = start; l < start + blocks; ++l) {
    BlockNumTranslate_Skip(l, phys, start);
    m_dwBlockMap[d][l] = phys[d];
  }
}

// The end (one past the last block) of the window whose walk placed a logical block: the last
// in mapping order that holds it; 0 outside every window.
u32 BBMgr_Mixed_MM2012::WindowEnd(u32 block) const {
  u32 end = 0;
  auto in = [&](u32 start, u32 blocks) {
    if (block >= start && block < start + blocks) end = start + blocks;
  };
  in(m_raw_start, kRawBlocks);
  for (u32 j = 0; j < m_rsc_count; ++j) in(m_rsc[j].start, kRscWindow);
  for (u32 j = 0; j < m_first_count; ++j) in(m_first[j].start, kInstanceWindow);
  return end;
}

// A window that slid past a bad block ends on blocks that other logical blocks also get: the
// identity map's blocks behind it, or the first blocks of the next window. Each block keeps one
// logical block: one placed inside its own window first, then one a window walk moved past its
// window's end, then one of the identity map. The others get no block on this DUT.
void BBMgr_Mixed_MM2012::FreeDisplacedBlocks(u32 d) {
  u32* map = m_dwBlockMap[d];
  auto rank = [&](u32 b) {
    const u32 end = WindowEnd(b);
    if (end == 0) return 3u;
    return map[b] < end ? 1u : 2u;
  };
  std::vector<u32> owner(m_dev_blocks, kNone);
  for (u32 b = 0; b < m_dev_blocks; ++b) {
    if (map[b] >= m_dev_blocks) continue;
    u32& o = owner[map[b]];
    if (o == kNone || rank(b) < rank(o)) o = b;
  }
  for (u32 b = 0; b < m_dev_blocks; ++b)
    if (map[b] < m_dev_blocks && owner[map[b]] != b) map[b] = kNone;
}

// DUTs on which a logical block past the boot blocks has no block.
u16 BBMgr_Mixed_MM2012::DisplacedDuts(u32 block) const {
  u16 mask = 0;
  if (block <= EntryTypes::kBootCopies) return 0;
  for (u32 d = 0; d < kMaxSockets; ++d)
    if (m_dwBlockMap[d] != nullptr && m_dwBlockMap[d][block] == kNone)
      mask = static_cast<u16>(mask | 1u << d);
  return mask;
}

void BBMgr_Mixed_MM2012::BuildBootPages() {
  if (m_boot_version >= BootHeader::kVersions)
    Refuse(__LINE__, "Not valid bootloader header version \n");
  using bbm::bytes::PutLe32;
  for (u32 i = 0; i < m_boot_count; ++i) {
    u8* page = m_boot_page[i].Get();
    std::memset(page, 0xFF, m_page_sz_bytes);
    std::memset(page, 0, BootHeader::kWords * 4);
    PutLe32(page, BootHeader::kMagic);
    PutLe32(page + 4, m_start_boot_addr);
    PutLe32(page + 8, m_boot[i].pages);
    PutLe32(page + 12, m_boot[i].start);
    PutLe32(page + 16, 1);
    for (u32 w = 0; w < BootHeader::kFixed; ++w)
      PutLe32(page + 4 * (BootHeader::kFixedFrom + w), BootHeader::kFixedWords[m_boot_version][w]);
  }
}

void BBMgr_Mixed_MM2012::BuildDescriptor(u32 d) {
  using bbm::bytes::PutLe32;
  u8* page = m_descriptor[d];
  const u32* map = m_dwBlockMap[d];
  auto block = [&](u32 logical) { return logical < m_dev_blocks ? map[logical] : kNone; };

  PutLe32(page + Descriptor::kRaw, m_raw_window[d][0]);
  PutLe32(page + Descriptor::kRaw + 4, m_raw_window[d][1]);
  PutLe32(page + Descriptor::kRaw + 8, m_instance_end);
  PutLe32(page + Descriptor::kRaw + 12, m_last_block);

  for (u32 j = 0; j < m_rsc_count; ++j) {
    const Part& r = m_rsc[j];
    const Part& c = m_companion[j];
    u8* rec = page + Descriptor::kRsc + Descriptor::kRscBytes * j;
    const u32 words[8] = {r.attribute,    c.start, c.page,  c.size,
                          block(r.start), r.page,  r.pages, r.size};
    for (u32 w = 0; w < 8; ++w) PutLe32(rec + 4 * w, words[w]);
  }
  if (m_rsc_count != 0) PutLe32(page + Descriptor::kRscCount, m_rsc_count & 0xFF);

  for (u32 j = 0; j < m_first_count; ++j) {
    const Part& f = m_first[j];
    const Part& s = m_second[j];
    u8* rec = page + Descriptor::kInstance * j;
    const u32 first[4] = {block(f.start), f.pages, f.size, m_checksum[j]};
    const u32 second[6] = {block(s.start), 0, s.pages, s.size, 1, 1};
    for (u32 w = 0; w < 4; ++w) PutLe32(rec + 4 * w, first[w]);
    for (u32 w = 0; w < 6; ++w) PutLe32(rec + Descriptor::kSecond + 4 * w, second[w]);
  }
  if (m_first_count != 0) std::memcpy(page + Descriptor::kEndMark, Descriptor::kEndBytes, 4);
}

bool BBMgr_Mixed_MM2012::InOverride(u32 block) const {
  if (m_rsc_count != 0 && block >= m_rsc[0].start && block <= m_rsc[0].start + kRscWindow)
    return true;
  for (u32 j = 0; j < m_first_count; ++j)
    if (block >= m_first[j].start && block <= m_first[j].start + kInstanceWindow) return true;
  return false;
}

void BBMgr_Mixed_MM2012::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                     ImagePageInfo& window) {
  if (block >= NumBlocksProgGet() || page >= m_pages_per_blk)
    ErrorRaise(ALG_ERR_RANGE, __LINE__, kFile, nullptr);
  BadBlockMgr::PageDataGet(block, page, mode, data, window);

  if (InOverride(block)) {
    // the image page as it is
  } else if (block == m_raw_start) {
    SkipCommon::LeavePageOut(mode, data);
    if (page == 0) {
      mode = DATA_MODE_PER_DUT;
      for (u32 d = 0; d < kMaxSockets; ++d) data[d] = m_descriptor[d];
    }
  } else if (block == 0) {
    SkipCommon::LeavePageOut(mode, data);
    if (page == m_pages_per_blk - 1) {
      mode = DATA_MODE_PER_DUT;
      for (u32 d = 0; d < kMaxSockets; ++d) data[d] = m_descriptor[d];
    }
  } else if (block <= EntryTypes::kBootCopies && block - 1 < m_boot_count) {
    // The copy's image moves down one page behind its header; the image's last page is dropped.
    u8* moved = m_boot_page[block - 1].Get();
    if (page != 0) {
      BadBlockMgr::PageDataGet(block, page - 1, mode, data, window);
      moved = data[0];
    }
    mode = DATA_MODE_PER_DUT;
    for (u32 d = 0; d < kMaxSockets; ++d)
      data[d] = m_dwBlockMap[d][block] == kNone ? nullptr : moved;
  }

  // A block a slid window took from this logical block: its data may not vanish unreported.
  const u16 displaced = DisplacedDuts(block);
  if (displaced != 0 && mode == DATA_MODE_COMMON && data[0] != nullptr) {
    m_left_out.Check(m_prog_api_p, block, page, data[0],
                     NumWordsProgPerPageGet(block, page) * m_dev_word_size, displaced);
    SkipCommon::LeavePageOutOn(mode, data, displaced);
  }
}

}  // namespace

BB_SCHEME_REGISTER(0x11F, "BBM Mixed MM2012", kFile, &BadBlockMgr::New<BBMgr_Mixed_MM2012>);
