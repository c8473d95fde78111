/*
 * Turns the job's partition table into one logical-to-physical block map per socket and builds the
 * bad-block table pages that go with it. Initialize checks the settings and partitions, sets the
 * program flags and takes the buffers from the host. Each scan then reaches BadBlocksReadNotify,
 * which refills the maps through MapBlocks: ordinary partitions use the skip walk of m_map, the
 * table partition uses MapTablePartition. BlockNumTranslate answers from those maps, so its
 * results belong to the latest scan that was mapped. HammingTablePageDataGet replaces the image's
 * table pages with pages built by m_bbt, then stores their ECC.
 */
#include "schemes/table_ecc/GMPFPartitionMap.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bbm/ByteOrder.h"
#include "host/LM_Phapi.h"

// Static and fed from the argument, because the constructor calls it while the members are still
// being initialised; TableOptions works the same way.
PartitionMap::Options GMPFPartitionMap::MapOptions(const Options& g) {
  PartitionMap::Options o;
  o.file = g.file;
  o.partitions = 16;
  o.prefix = "QMP";
  o.end_check = g.end_check;
  o.select = PartitionMap::SELECT_NONE;  // positive selection, below
  o.map_fill = PartitionMap::FILL_IDENTITY;
  o.capacity_text = g.capacity_text;
  o.alloc_error_code = ALG_ERR_GENERAL;
  o.alloc_error_text = "Malloc is not successful.";
  o.marks = g.marks;
  o.walk_stops_at_end = g.walk_stops_at_end;
  return o;
}

LinBBT::Options GMPFPartitionMap::TableOptions(const Options& g) {
  LinBBT::Options o;
  o.file = g.file;
  o.layout = g.layout;
  o.alloc_error_code = ALG_ERR_GENERAL;
  o.alloc_error_text = "Malloc is not successful.";
  return o;
}

// The options are copied, but their texts are plain pointers, so the strings a scheme passes in
// must outlive the object.
GMPFPartitionMap::GMPFPartitionMap(const BB_SCHEME_PARAMS& p, const Options& options)
    : BBMgr_Qualcomm(p),
      m_gopt(options),
      m_map(*this, MapOptions(options)),
      m_bbt(*this, TableOptions(options)) {}

GMPFPartitionMap::~GMPFPartitionMap() = default;

void GMPFPartitionMap::Refuse(u16 line, const char* text) {
  ErrorRaise(ALG_ERR_GENERAL, line, m_gopt.file, text);
}

// All lines share m_MsgBuf, so each call overwrites the one before. vsnprintf cuts a longer line
// to 255 characters and still terminates it.
void GMPFPartitionMap::Post(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(m_MsgBuf, sizeof m_MsgBuf, format, args);
  va_end(args);
  m_prog_api_p->EvtLogPost(m_MsgBuf);
}

// ---------------------------------------------------------------- set-up

void GMPFPartitionMap::ReadSettings() {
  // The value stays 0 when the setting is not read, that is for TABLE_PARTITION_LAST and
  // TABLE_PARTITION_NONE. HammingTablePageDataGet then still writes the table pages.
  m_BBTEnabled = 0;
  if (m_gopt.table_partition == TABLE_PARTITION_UNLESS_BBT_ENABLED)
    m_prog_api_p->SFValueGet("BBT Enabled", &m_BBTEnabled);
  // Read before the banner, which prints the level.
  ReadDebugLevel();
  if (m_gopt.banner && m_gopt.banner_settings)
    Post("%s was built on %s %s    Bbt-P?:%d dbg:%d", m_gopt.class_name, __DATE__, __TIME__,
         static_cast<int>(m_BBTEnabled), static_cast<int>(m_DebugLevel));
  else if (m_gopt.banner)
    Post("%s was built on %s %s", m_gopt.class_name, __DATE__, __TIME__);
  // Larger values would count unused partitions as data partitions.
  if (m_BBTEnabled > 1) Refuse(__LINE__, "BBT Enabled must be 0 or 1.");
}

void GMPFPartitionMap::ReadDebugLevel() {
  // The preset goes in first so that it remains when the job does not set the parameter. The floor
  // comes last and applies to both: with min_debug_level 1, a job value of 0 becomes 1.
  m_DebugLevel = m_gopt.debug_preset;
  m_prog_api_p->SFValueGet("Debug Messages in Eventlog", &m_DebugLevel);
  if (m_DebugLevel < m_gopt.min_debug_level) m_DebugLevel = m_gopt.min_debug_level;
}

void GMPFPartitionMap::GeometryCheck() {
  // Without a configured geometry the size test at the end is skipped too; TableFitCheck still
  // runs.
  if (m_gopt.main_bytes == 0) return;
  if (m_mainarea_sz_bytes != m_gopt.main_bytes || m_spare_sz_bytes != m_gopt.spare_bytes) {
    char text[128];
    std::snprintf(text, sizeof text, "%s supports pages of %u + %u bytes only.",
                  m_gopt.class_name, m_gopt.main_bytes, m_gopt.spare_bytes);
    Refuse(__LINE__, text);
  }
  // One table byte covers four blocks, rounded up: 4096 blocks need 1024 bytes, 4097 need 1025.
  // The 64-bit sum cannot wrap.
  if ((static_cast<u64>(m_dev_blocks) + 3) / 4 > m_mainarea_sz_bytes)
    Refuse(__LINE__, "Bad block table does not fit the page.");
}

// Table bytes beyond the page or in the signature bytes would record blocks wrongly.
void GMPFPartitionMap::TableFitCheck() {
  const LinBBT::Layout& l = m_gopt.layout;
  // lo and hi enclose the 4 signature bytes, the version byte and, if present, the run of FF bytes
  // as one half-open range. Any gap between them counts as reserved too: a signature at 8 and a
  // version at 14 reserve 8 to 14.
  u64 lo = std::min(l.sig_offset, l.version_offset);
  u64 hi = std::max<u64>(u64{l.sig_offset} + 4, u64{l.version_offset} + 1);
  if (l.ff_count != 0) {
    lo = std::min<u64>(lo, l.ff_offset);
    hi = std::max<u64>(hi, u64{l.ff_offset} + l.ff_count);
  }
  const u64 bytes = (u64{m_dev_blocks} + 3) / 4;
  bool fits = m_gopt.max_table_blocks == 0 || m_dev_blocks <= m_gopt.max_table_blocks;
  // Every table byte is checked on its own, through the same offset function the layout provides,
  // so a table split into several pieces is covered. The loop ends at the first byte that does not
  // fit.
  for (u64 i = 0; fits && i < bytes; ++i) {
    const u64 at = m_bbt.TableOffset(static_cast<u32>(i));
    fits = at < m_page_sz_bytes && (at < lo || at >= hi);
  }
  if (!fits) Refuse(__LINE__, "Bad block table does not fit the page.");
}

// The order matters: the settings decide which partition holds the tables, ReadPartitions sets the
// partition count, and SelectBlocks needs both. The geometry and table checks come before the page
// buffers are allocated.
void GMPFPartitionMap::Initialize() {
  ReadSettings();
  GeometryCheck();
  TableFitCheck();
  BadBlockMgr::Initialize();
  m_bbt.Allocate();
  ReadPartitions();
  SelectBlocks();
  m_map.AllocateMaps();
  m_map.BuildMarkTable();
}

void GMPFPartitionMap::ReadPartitions() {
  m_NumPartitions = 0;
  const bool lines = m_gopt.partition_error_lines;
  for (u32 i = 0; i < m_map.Count(); ++i) {
    m_map.ReadPartition(i);  // with the End check against the device
    // These signed copies serve the log lines; the checks use the unsigned values of m_map.
    const int start = static_cast<int>(m_map.Start(i));
    const int end = static_cast<int>(m_map.End(i));
    const int length = static_cast<int>(m_map.Length(i));
    // An End of 0xFFFFFFFF means not set, and the range checks below do not apply to it.
    if (m_map.End(i) == 0xFFFFFFFFu) continue;
    if (lines && m_map.End(i) > m_dev_blocks) {
      Post("Partition Table Error: Partition End Address exceeds device size %x  %d %d ", i, end,
           static_cast<int>(m_dev_blocks));
      Refuse(__LINE__, "Partition End Address exceeds device size.");
    }
    if (m_map.End(i) < m_map.Start(i)) {
      if (lines)
        Post("Partition Table Error: Partition Start address exceeds end address %x  %d %d %d", i,
             start, end, length);
      Refuse(__LINE__, "Partition Start address exceeds end address.");
    }
    if (m_map.Size(i) < m_map.Length(i)) {
      if (lines)
        Post("Partition Table Error: Partition length exceeds partition size %x  %d %d %d", i,
             start, end, length);
      Refuse(__LINE__, m_gopt.length_text);
    }
    // Partitions must be set in rising order. An unset predecessor has End 0xFFFFFFFF, which no
    // Start exceeds, so a partition set after a gap is refused here as well.
    if (i > 0 && m_map.Start(i) <= m_map.End(i - 1)) Refuse(__LINE__, "Partition overlap.");
  }
  // This is the index of the last used partition plus one, not a tally: if 0 and 2 are used, the
  // result is 3. Loops up to it therefore test IsPartitionUsed where an unused one matters.
  for (u32 i = 0; i < m_map.Count(); ++i)
    if (m_map.IsPartitionUsed(i)) m_NumPartitions = i + 1;
  // With 1024 blocks and a reserved tail of 4, the last End may be 1019 at most. tail_text is null
  // by default, so a scheme that sets reserved_tail has to set it as well.
  if (m_gopt.reserved_tail != 0 && m_NumPartitions != 0 &&
      m_map.End(m_NumPartitions - 1) > m_dev_blocks - 1 - m_gopt.reserved_tail)
    Refuse(__LINE__, m_gopt.tail_text);
  // Runs after the count is final, because IsTablePartition compares the index with it.
  for (u32 i = 0; i < m_NumPartitions; ++i)
    if (m_gopt.table_at_top && IsTablePartition(i) && m_map.End(i) != m_dev_blocks - 1)
      Refuse(__LINE__, "The last partition must end at the device's last block.");
}

// Meaningful once ReadPartitions has set the count; until then the count is 0 and no partition
// qualifies.
bool GMPFPartitionMap::IsTablePartition(u32 index) const {
  if (m_NumPartitions == 0 || index != m_NumPartitions - 1) return false;
  switch (m_gopt.table_partition) {
    case TABLE_PARTITION_UNLESS_BBT_ENABLED: return m_BBTEnabled == 0;
    case TABLE_PARTITION_LAST: return true;
    case TABLE_PARTITION_NONE: return false;
  }
  return false;
}

void GMPFPartitionMap::SelectBlocks() {
  FlashProgAPI* api = m_prog_api_p;
  const u32 dev = m_dev_blocks;
  for (u32 b = 0; b < dev; ++b) api->BlockFlagSet(BLKFLAG_PROGRAM, b, false);
  // Only blocks of the device are selected: a used partition without an End stops at mapping.
  for (u32 k = 0; k < m_NumPartitions; ++k) {
    // 64-bit values keep start + length from wrapping for partitions with large or unset numbers.
    const u64 start = m_map.Start(k);
    const u64 length = m_map.Length(k);
    if (IsTablePartition(k) && m_gopt.table_data == TABLE_DATA_TOP) {
      // The top Length blocks of the partition on the device.
      const u64 top = TablePartitionTop(k);
      const u64 count = m_gopt.table_partition_blocks != 0 ? m_gopt.table_partition_blocks : length;
      // Counts down from the top: Start 1000, top 1023 and 8 blocks select 1023 to 1016. The test
      // l <= top comes before top - l, which would otherwise wrap below zero.
      for (u64 l = 0; l < count && l <= top && top - l >= start; ++l)
        api->BlockFlagSet(BLKFLAG_PROGRAM, static_cast<u32>(top - l), true);
    } else {
      for (u64 b = start; b < start + length && b < dev; ++b)
        api->BlockFlagSet(BLKFLAG_PROGRAM, static_cast<u32>(b), true);
    }
  }
  // The bound k < dev keeps dev - 1 - k from wrapping when more top blocks are asked for than the
  // device has.
  for (u32 k = 0; k < m_gopt.select_top_blocks && k < dev; ++k)
    api->BlockFlagSet(BLKFLAG_PROGRAM, dev - 1 - k, true);
  api->BlockFlagsCommit();
}

// ---------------------------------------------------------------- mapping

void GMPFPartitionMap::MapBlocks() {
  // All four sockets are mapped, active or not. Each map is refilled first, so no relocation from
  // the previous devices survives.
  for (u32 d = 0; d < 4; ++d) {
    m_map.FillMap(d);
    for (u32 j = 0; j < m_NumPartitions; ++j) {
      if (!m_map.IsPartitionUsed(j)) continue;
      // Must precede the capacity check, MapTablePartition and the printout, which work with this
      // scan's count.
      m_map.CountBad(d, j);
      if (!IsTablePartition(j) || m_gopt.table_partition_blocks == 0) m_map.CapacityCheck(d, j);
      if (IsTablePartition(j)) {
        MapTablePartition(d, j);
      } else {
        m_map.ConsistencyCheck(j);
        m_map.Walk(d, j);
      }
    }
    MapTables(d);
  }
}

// Does nothing by default; it is the hook for schemes that place tables themselves.
void GMPFPartitionMap::MapTables(u32) {}

// The table partition. The tables go first, from its top (End, or the device's last block when
// End lies beyond it) down: the main table (logical m_dev_blocks - 1) on the highest good block,
// the mirror (m_dev_blocks - 2) on the next good block below. The partition's other logical
// blocks follow: from the top down, each on the next good block below the last one taken
// (TABLE_DATA_TOP), or from Start up over the good blocks below the tables (TABLE_DATA_FROM_START).
// No two logical blocks share a block and none lands on a bad block; a socket whose tables or
// data blocks (Length of them) find no good block fails, and the blocks left over map to no block.
void GMPFPartitionMap::MapTablePartition(u32 d, u32 j) {
  const u32 count = m_map.BadCount(d, j);
  const u32 start = m_map.Start(j);
  const u32 end = m_map.End(j);
  u32* map = m_map.Map(d);
  const u32 socket = SocketNumChange(d + 1);
  auto fail = [&] {
    bbm::FailSocketF(m_prog_api_p, d, count, 0x4444, m_gopt.table_fail_text,
                     static_cast<int>(count), static_cast<int>(j), static_cast<int>(socket));
  };
  // The signed comparison turns an unset End, 0xFFFFFFFF, into -1, so such a partition fails the
  // socket here. A partition whose End equals its Start fails as well.
  if (static_cast<s32>(end) <= static_cast<s32>(start)) {
    fail();
    return;
  }
  // With fewer than two blocks the mirror's number, m_dev_blocks - 2, would wrap.
  if (map == nullptr || m_dev_blocks < 2) return;
  const bbm::BadList list = bbm::BadList::Of(*this, d);
  const u32 top = TablePartitionTop(j);
  // The bad-block list reports "none" as a 64-bit value, which must become the map's own marker
  // before it is narrowed to 32 bits.
  auto block_of = [](u64 b) {
    return b == bbm::kNoGood ? PartitionMap::NO_BLOCK : static_cast<u32>(b);
  };

  const u32 main_block = m_dev_blocks - 1;
  const bool mirror = m_gopt.table_copies >= 2;
  const u32 mirror_block = m_dev_blocks - 2;
  // The table entries are set first, and the data passes below skip them so as not to overwrite
  // them.
  auto is_table = [&](u64 l) { return l == main_block || (mirror && l == mirror_block); };
  const bbm::TablePair at = bbm::PlaceTablePair(list, top, start);
  map[main_block] = block_of(at.main);
  if (mirror) map[mirror_block] = block_of(at.mirror);
  // Placement is all or nothing: if either table finds no block, both entries and the whole
  // partition are unmapped before the socket fails.
  if (map[main_block] == PartitionMap::NO_BLOCK ||
      (mirror && map[mirror_block] == PartitionMap::NO_BLOCK)) {
    map[main_block] = PartitionMap::NO_BLOCK;
    if (mirror) map[mirror_block] = PartitionMap::NO_BLOCK;
    for (u64 l = start; l <= top; ++l)
      if (!is_table(l)) map[l] = PartitionMap::NO_BLOCK;
    fail();
    return;
  }
  if (map[main_block] != main_block && m_gopt.mapped_line)
    Post("Mapped socket: %d  BB/PP-table blocks to: %d ", static_cast<int>(4 - d),
         static_cast<int>(map[main_block]));

  // The partition's other blocks: each on the next good block below the tables, or from Start
  // up to them.
  u64 below = mirror ? at.mirror : at.main;  // the lowest block the tables took
  // Each call takes the next good block under the last one. Once none is left, below is parked at
  // Start, so later calls find none either. Example: partition 1000 to 1023 of a 1024-block
  // device, 1023 bad: the tables take 1022 and 1021, logical 1021 gets 1020, logical 1020 gets
  // 1019.
  auto next_good = [&]() -> u32 {
    const u64 b = list.NextGoodBelow(below, start);
    below = b == bbm::kNoGood ? start : b;
    return block_of(b);
  };
  const u64 blocks = m_gopt.table_partition_blocks != 0 ? m_gopt.table_partition_blocks
                                                        : m_map.Length(j);
  // Clipped to the blocks that exist between Start and the top, so the data ranges below never
  // begin under Start.
  const u64 length = std::min<u64>(blocks, u64{top} + 1 - start);
  // A configured count larger than the partition, such as 24 blocks in a partition of 20, fails
  // the socket whatever its bad blocks are.
  bool short_of_blocks = length < blocks && m_gopt.table_partition_blocks != 0;
  if (m_gopt.table_data == TABLE_DATA_TOP) {
    const u64 data_low = u64{top} + 1 - length;
    // Testing before the decrement lets the unsigned counter visit Start itself and stop there,
    // even when Start is 0.
    for (u64 l = u64{top} + 1; l-- > start;) {
      if (is_table(l)) continue;
      map[l] = next_good();
      // Running out matters only inside the data range. With top 1023 and length 8, data_low is
      // 1016, and an unmapped logical block 1010 does not fail the socket.
      if (map[l] == PartitionMap::NO_BLOCK && l >= data_low) short_of_blocks = true;
    }
  } else if (m_gopt.table_data == TABLE_DATA_IDENTITY) {
    // A socket the capacity check failed already is not reported twice.
    const bool reported = count > m_map.Size(j) - m_map.Length(j);
    const u64 data_high = u64{start} + length;
    for (u64 l = start; l <= top; ++l) {
      if (is_table(l)) continue;
      // The block is mapped onto itself even when it is bad or taken by a table; the test below
      // then fails the socket instead of moving the data.
      map[l] = static_cast<u32>(l);
      if (l < data_high && !reported &&
          (list.Has(l) || l == map[main_block] || (mirror && l == map[mirror_block])))
        short_of_blocks = true;
    }
  } else {
    const u64 tables = below;  // the lowest block the tables took
    const u64 data_high = u64{start} + length;
    u64 p = start;
    for (u64 l = start; l <= top; ++l) {
      if (is_table(l)) continue;
      // Clamping to the lowest table block makes the next test cover both running out of good
      // blocks and reaching the tables. With Start 1000 and 1001 bad, logical 1000 stays at 1000
      // and logical 1001 gets 1002; p then moves on, so no block is used twice.
      p = std::min<u64>(list.GoodAtOrAbove(p), tables);
      map[l] = p < tables ? static_cast<u32>(p++) : PartitionMap::NO_BLOCK;
      if (map[l] == PartitionMap::NO_BLOCK && l < data_high) short_of_blocks = true;
    }
  }
  // The range includes the table entries when they lie in it, so their displacement is limited
  // too. In this mode blocks move only downward, so l - map[l] cannot wrap. With a limit of 4,
  // logical 1021 on block 1016 has dropped 5 and fails the socket.
  if (m_gopt.table_max_drop != 0 && m_gopt.table_data == TABLE_DATA_TOP)
    for (u64 l = u64{top} + 1 - length; l <= top; ++l)
      if (map[l] != PartitionMap::NO_BLOCK && l - map[l] > m_gopt.table_max_drop)
        short_of_blocks = true;
  // Reported once, however many blocks are missing.
  if (short_of_blocks) fail();
}

u32 GMPFPartitionMap::TablePartitionTop(u32 j) const {
  return std::min(m_map.End(j), m_dev_blocks - 1);
}

// The heading is tied to index 0 and appears even if partition 0 is unused. DUT index 0 prints as
// socket 4, index 3 as socket 1.
void GMPFPartitionMap::PrintPartitionTable(u32 dut, u32 index) {
  if (index == 0) Post("Skt P StartB EndB Size BB");
  if (!m_map.IsPartitionUsed(index)) return;
  Post("%3X %1X %4d %4d %4d %4d", 4 - dut, index, static_cast<int>(m_map.Start(index)),
       static_cast<int>(m_map.End(index)), static_cast<int>(m_map.Length(index)),
       static_cast<int>(m_map.BadCount(dut, index)));
}

void GMPFPartitionMap::PrintMappedBlocks(u32 dut) {
  const u32* map = m_map.Map(dut);
  if (map == nullptr) return;
  for (const auto& e : bbm::BadList::Of(*this, dut)) {
    const u32 b = e.dwBadBlk;
    // The map has no entry for a listed block beyond the device.
    if (b >= m_dev_blocks) continue;
    // The map is indexed by logical number, so the line tells where the logical block with the bad
    // block's number went. An entry still pointing at itself was not moved, as happens outside the
    // partitions.
    if (map[b] == b && m_gopt.mapped_not_used)
      Post("SKT:%d, Blocks mapped %d --> Not used", static_cast<int>(4 - dut), static_cast<int>(b));
    else
      Post("SKT:%d, Blocks mapped %d --> %d", static_cast<int>(4 - dut), static_cast<int>(b),
           static_cast<int>(map[b]));
  }
}

bool GMPFPartitionMap::BadBlocksReadNotify() {
  // When the base class asks to stop, the maps are left as they were and nothing is printed.
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  if (m_gopt.reread_debug) ReadDebugLevel();
  MapBlocks();
  if (!m_gopt.print_tables || (m_gopt.print_when_debug && m_DebugLevel == 0)) return false;
  const u16 active = ::ActiveDUTMaskGet();
  // Counting down from 3 prints the sockets in the order 1 to 4. The partition table covers active
  // sockets only, the mapped blocks below all four.
  for (u32 d = 4; d-- > 0;) {
    if ((active & (1u << d)) == 0) continue;
    for (u32 i = 0; i < m_NumPartitions; ++i) PrintPartitionTable(d, i);
  }
  if (m_gopt.print_mapped)
    for (u32 d = 4; d-- > 0;) PrintMappedBlocks(d);
  return false;
}

// ---------------------------------------------------------------- translation and answers

void GMPFPartitionMap::BlockNumTranslate(u32 logical, u32 phys[4]) {
  if (logical > m_dev_blocks - 1)
    m_prog_api_p->ExceptionRaise(ALG_ERR_DATA, __LINE__, m_gopt.file, "Wrong Block # Passed In");
  m_map.BlockNumTranslate(logical, phys);
}

// The whole device is reported, not the sum of the partitions, because logical numbers run
// device-wide. The program flags set by SelectBlocks decide which blocks are meant.
u32 GMPFPartitionMap::NumBlocksProgGet() { return m_dev_blocks; }
u32 GMPFPartitionMap::NumBlocksReadGet() { return NumBlocksProgGet(); }
bool GMPFPartitionMap::HasSpecialBBmark() { return true; }
u16* GMPFPartitionMap::GetSpecialBBmark() { return m_map.MarkTable(); }
int GMPFPartitionMap::GetNumBlocksPreProg() { return 0; }

// Index 0 is the main table block, 1 the mirror's.
u32 GMPFPartitionMap::GetPreProgBlock(u32 index, u32 phys[4]) {
  // Any index above 1 is treated as the mirror: with 1024 blocks, 0 gives 1023, while 1 and 7 give
  // 1022.
  const u32 block = m_dev_blocks - 1 - std::min<u32>(index, 1);
  BlockNumTranslate(block, phys);
  Post("%sPreProgram (BB-table) Block # %d ", m_gopt.preprog_prefix, static_cast<int>(block));
  return block;
}

void GMPFPartitionMap::SelectTableBlock(bool enable) {
  const u32 block = m_dev_blocks - 1;
  // Flags are saved on the first deselection only. A second one would otherwise save the cleared
  // flags and lose the real selection. Selecting again does not end the hold.
  if (!enable && !m_TableBlockHeld) {
    m_HeldErase = m_prog_api_p->BlockFlagGet(BLKFLAG_ERASE, block);
    m_HeldProgram = m_prog_api_p->BlockFlagGet(BLKFLAG_PROGRAM, block);
    m_TableBlockHeld = true;
  }
  m_prog_api_p->BlockFlagSet(BLKFLAG_ERASE, block, enable);
  m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, block, enable);
  m_prog_api_p->BlockFlagsCommit();
}

void GMPFPartitionMap::RestoreTableBlock() {
  if (!m_TableBlockHeld) return;
  m_prog_api_p->BlockFlagSet(BLKFLAG_ERASE, m_dev_blocks - 1, m_HeldErase);
  m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, m_dev_blocks - 1, m_HeldProgram);
  m_prog_api_p->BlockFlagsCommit();
  // Ends the hold, so the next deselection saves the flags afresh.
  m_TableBlockHeld = false;
}

BB_MARK_STYLE_E GMPFPartitionMap::BB_QueryStyle() { return BBMARK_TABLE; }

int GMPFPartitionMap::BB_InitialHandleBBMark() {
  m_bbt.InitialHandle();
  return 1;
}

int GMPFPartitionMap::BB_TableQueryPage(int index, int& block, int& page) {
  // The four indexes cover the device's last four blocks: with 1024 blocks, 0 to 3 give 1020 to
  // 1023. For any other index block and page stay untouched. BB_TableGetNumPages must agree with
  // this range.
  if (index < 0 || index > 3) return 0;
  block = static_cast<int>(m_dev_blocks) - 4 + index;
  page = 0;
  return 1;
}

int GMPFPartitionMap::BB_TableGetNumPages() { return 4; }

bool GMPFPartitionMap::BB_GetBadBlockInfo(u8* info) { return m_bbt.GetBadBlockInfo(info); }

// ---------------------------------------------------------------- table pages

void GMPFPartitionMap::HammingTablePageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                               ImagePageInfo& window,
                                               const HammingTableForm& form) {
  // The base class supplies the image's page first, so every early return below leaves that page
  // in place, common to all sockets.
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  mode = DATA_MODE_COMMON;
  // The first test keeps m_dev_blocks - 2 from wrapping on a tiny device.
  if (m_dev_blocks < 2 || block < m_dev_blocks - 2 || page != 0) return;
  Post("PageDataGet Blk:%d P:%d S:%d BBT-enabled? %X", static_cast<int>(block),
       static_cast<int>(page), static_cast<int>(m_page_sz_bytes), m_BBTEnabled);
  if (m_BBTEnabled != 0) return;

  mode = DATA_MODE_PER_DUT;
  m_bbt.ClearPages();
  const bool main = block == m_dev_blocks - 1;
  const u16 active = ::ActiveDUTMaskGet();
  const bool swap = bbm::bytes::PairSwapApplies(
      form.swap == SWAP_16BIT ? bbm::bytes::PairSwap::On16Bit
                              : bbm::bytes::PairSwap::On16BitUnlessHost,
      m_dev_word_size, m_prog_api_p);
  for (u32 d = 0; d < 4; ++d) {
    if ((active & (1u << d)) == 0) continue;
    u8* buf = m_bbt.BuildPage(d, main, [&](u32 b, u32 at, u8 value) {
      if (m_DebugLevel > 1)
        Post("Dut: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x", 4 - d, m_dev_blocks - block,
             static_cast<int>(b), at, value, b % 4);
    });
    // Without a buffer, as for an inactive socket, data[d] keeps what the base class put there.
    if (buf == nullptr) continue;
    // The swap comes before the ECC, so the codes are computed over the bytes in their final order
    // and are not swapped themselves.
    if (swap) bbm::bytes::SwapPairs(buf, m_page_sz_bytes);
    // Fields are stored in index order, so the second may cover bytes the first one wrote.
    for (u32 f = 0; f < form.ecc.size(); ++f) StoreEccField(buf, form, f);
    data[d] = buf;
  }
  if (m_DebugLevel != 0 && data[0] != nullptr)
    Post("Added BB-TABLE in image.bin %d %d %x %x", static_cast<int>(block),
         static_cast<int>(page), data[0][512], data[0][513]);
}

void GMPFPartitionMap::StoreEccField(u8* page, const HammingTableForm& form, u32 index) {
  const EccField& f = form.ecc[index];
  if (f.code == nullptr) return;
  const u64 bytes = m_page_sz_bytes;
  // Whole strides are counted: 2112 bytes with a stride of 512 give 4 units, and the remaining 64
  // bytes get no code. A stride of 0 means a single piece.
  const u64 units = f.units != 0 ? f.units : (f.data_stride == 0 ? 1 : bytes / f.data_stride);
  u8 code[32];
  // Checked before anything is written, because the local buffer holds 32 bytes.
  if (f.bytes == 0 || f.bytes > sizeof code)
    Refuse(__LINE__, "Bad block table ECC field is not configured.");
  for (u64 u = 0; u < units; ++u) {
    const u64 from = f.data + u * f.data_stride;
    const u64 at = f.at + u * f.at_stride;
    if (from >= bytes || at + f.bytes > bytes) {
      // A derived unit count simply ends where the codes no longer fit; an explicit count is a
      // promise of the scheme, so it is refused.
      if (f.units == 0) break;
      Refuse(__LINE__, "Bad block table ECC outside the page.");
    }
    // Bytes the code function leaves unwritten are stored as 0xFF. It writes to the local buffer,
    // so the page does not change while its code is computed.
    std::fill_n(code, f.bytes, 0xFF);
    f.code(page, code, static_cast<u32>(from));
    std::copy(code, code + f.bytes, page + at);
    if (form.trace != nullptr)
      form.trace(*this, index, static_cast<u32>(u), page, page + at, f.bytes);
  }
}

void GMPFPartitionMap::EccCheckTrace(GMPFPartitionMap& scheme, u32, u32, const u8* page,
                                     const u8* code, u32 bytes) {
  if (scheme.m_DebugLevel != 0 && bytes >= 3)
    scheme.Post("ecc-tbl0Check %X %X %X %X   %X %X %X", page[0], page[1], page[2], page[3],
                code[0], code[1], code[2]);
}
