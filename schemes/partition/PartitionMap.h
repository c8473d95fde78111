// The partition map of the multi-partition schemes. The job gives each partition a first block
// (Start), a last block (End) and the image blocks it carries (Length) through numbered
// parameters (in blocks, pages or bytes); inside a partition the image is laid onto the good
// blocks from Start on, and the blocks behind the data are the partition's reserve for its bad
// blocks. After each power-up the map holds, per DUT, the physical block of every logical block
// (NO_BLOCK where there is none).
//
// The schemes differ in small, fixed ways (names, number of partitions, how the host's program
// selection is set, end-address rule, capacity text, mark table); they say so in Options. A
// scheme with steps of its own calls the steps of Initialize and MapBlocks one by one.
#pragma once
#include <array>
#include <functional>
#include <span>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "bbm/BadList.h"
#include "bbm/HostServices.h"
#include "include/AlgorithmTypes.h"
#include "platform/types.h"
#include "bbm/SpecialBBmarkTable.h"

class PartitionMap {
 public:
  static constexpr u32 NOT_USED = 0xFFFFFFFFu;  // Start of a partition not in use
  static constexpr u32 NO_BLOCK = 0xFFFFFFFFu;  // map entry: no physical block on that DUT

  // How Initialize sets the host's program selection.
  enum SELECT_E : u32 {
    // Deselect the blocks without data below each partition, from the last partition down to the
    // first (and the tail after the last partition's data). Refuses layouts the walk cannot
    // handle (a partition in use after one not in use, overlapping or unordered partitions, data
    // beyond the partition or the device).
    SELECT_PADS,
    // Deselect every block, then select each partition's data blocks (Start and Start + Length
    // checked against the device); one commit.
    SELECT_DATA_ONLY,
    // The scheme sets the selection itself.
    SELECT_NONE,
    // Deselect each partition's reserve (the blocks behind its data), from the last partition
    // down to partition reserve_from, then (select_walk) every block outside the partitions; one
    // commit. Refuses unordered or overlapping partitions and a Length beyond the partition
    // before any selection is touched.
    SELECT_RESERVES,
  };

  // Unit of the Start, End and Length parameters. In pages and bytes Start and End are rounded
  // down to their block and Length up to whole blocks; in bytes End is the partition's last
  // byte, so its block is (End + 1) / block bytes - 1.
  enum UNIT_E : u32 {
    UNIT_BLOCKS,
    UNIT_PAGES,
    UNIT_MAIN_BYTES,  // bytes of the main area (a block holds pages x main bytes)
  };

  // Set-up check of each partition's End (0xFFFFFFFF always passes).
  enum END_CHECK_E : u32 {
    END_AT_OR_BEYOND,  // End >= device blocks refused
    END_BEYOND,        // End > device blocks refused (End = device blocks fails when mapped)
    END_UNCHECKED,
  };

  // What a DUT's map holds before the partitions are walked.
  enum MAP_FILL_E : u32 {
    FILL_NO_BLOCK,
    FILL_IDENTITY,
  };

  // The capacity texts (partition index from 0, socket number).
  static constexpr const char* CAPACITY_SKT = "Not enough blocks in partition %d on SKT %d \n";
  static constexpr const char* CAPACITY_DUT = "Not enough blocks in partition %d on DUT%d \n";

  struct Options {
    const char* file = nullptr;  // the scheme's source file name, for its error reports
    u32 partitions = 16;
    const char* prefix = "QMP";  // "<prefix> Partition <n> Start" / End / Length
    u32 first_number = 1;        // <n> of partition index 0
    END_CHECK_E end_check = END_AT_OR_BEYOND;
    SELECT_E select = SELECT_PADS;
    bool pad_commit_each = true;      // SELECT_PADS: BlockFlagsCommit after each partition's run
    bool pad_tail_after_last = true;  // SELECT_PADS: the last partition also deselects its tail
    // SELECT_PADS, SELECT_RESERVES: refuse the layouts the walks cannot handle (false: the scheme
    // checks the layout itself; a run that would be negative, or that follows a partition not in
    // use, is empty, and no run reaches past the device).
    bool pad_layout_check = true;
    // Start, End and Length may be missing (Start and End then NOT_USED, Length 0); otherwise a
    // missing one is error 553.
    bool optional_parameters = false;
    MAP_FILL_E map_fill = FILL_NO_BLOCK;
    const char* capacity_text = CAPACITY_SKT;
    // Report of an End beyond the device (end_check).
    const char* end_text = "Partition End Address exceeds device size.";
    bool capacity_signed = false;  // count > size - length compared as signed numbers
    // "<prefix> Partition <n> Attribute" read (required) after each Length, stored, not used.
    bool read_attribute = false;
    bool pad_commit_once = false;  // SELECT_PADS: one BlockFlagsCommit after all the runs
    // SELECT_DATA_ONLY: block 0 selected after the deselection, ahead of the partitions.
    bool select_block0 = false;
    // Walk: a logical block whose candidate passed the partition's End gets no block.
    bool walk_stops_at_end = false;
    // walk_stops_at_end: debug line (logical block, NO_BLOCK) for each such block whose candidate
    // is at or above walk_cut_trace_from.
    const char* walk_cut_trace = nullptr;
    u32 walk_cut_trace_from = 0xFFFFFFFFu;
    // Partitions whose Start is at or above this block get no capacity check (they take what
    // fits; with walk_stops_at_end their data never reach the next partition).
    u32 unchecked_from = 0xFFFFFFFFu;
    // Each Length is masked as it is read (bits cleared here are never seen), and, with
    // length_log, posted to the event log (partition number, masked Length).
    u32 length_mask = 0xFFFFFFFFu;
    const char* length_log = nullptr;
    // Report of a map the host does not grant.
    u32 alloc_error_code = ALG_ERR_NO_MEMORY;
    const char* alloc_error_text = "Cannot allocate the partition block maps";
    SpecialBBmarkTable::Options marks;
    UNIT_E unit = UNIT_BLOCKS;
    // "<prefix> Partition Number" (required) read before the partitions: the partitions of the
    // job, at most `partitions` (more is error 553).
    bool read_count = false;
    // SELECT_RESERVES: first partition whose reserve is deselected; walk deselecting the blocks
    // outside every partition.
    u32 reserve_from = 0;
    bool select_walk = true;
    // SELECT_RESERVES: the first partition holds copies of one block: its blocks up to End - 1
    // are selected, End is deselected and its Length becomes Size - 1 (one reserve block). A
    // job without partitions is refused.
    bool boot_partition = false;
    // In the partition that holds the whole pair range (SetPairRange), the logical blocks of
    // the range go two at a time onto two neighbouring good blocks. A DUT whose data blocks
    // then pass the partition's End fails with the capacity text.
    bool pair_range = false;
  };

  PartitionMap(BadBlockMgr& mgr, const Options& options);
  ~PartitionMap();  // returns the maps (and, through the table, the mark table)
  PartitionMap(const PartitionMap&) = delete;
  PartitionMap& operator=(const PartitionMap&) = delete;

  // ---- set-up (after BadBlockMgr::Initialize) ----
  // ReadPartitions, SelectBlocks, AllocateMaps, BuildMarkTable.
  void Initialize();
  // Reads the count (read_count), then Start, End and Length (and Attribute) of every partition,
  // in that order, partition by partition.
  void ReadPartitions();
  void ReadCount();
  void ReadPartition(u32 index);
  // The End check of one partition (end_check, end_text).
  void EndCheck(u32 index);
  void SelectBlocks();
  void AllocateMaps();
  void BuildMarkTable() { m_marks.SpecialBBmarkTableBuild(); }

  // ---- after the power-up scan ----
  // Every DUT: FillMap, MapPartition for each partition in use, then SharedBlockCheck unless a
  // partition of the DUT is short of blocks (that DUT has failed already).
  void MapBlocks();
  // MapBlocks for one DUT; true when the DUT failed (a partition short of blocks, data past a
  // partition's End in the pair range, or a shared block).
  bool MapDut(u32 dut);
  // The same with map_partition(index) in place of MapPartition for each partition in use; it
  // returns true when the partition is short of blocks.
  bool MapDut(u32 dut, const std::function<bool(u32 index)>& map_partition);
  void FillMap(u32 dut);
  // CountBad, CapacityCheck (where the partition is checked), the consistency checks, then Walk.
  void MapPartition(u32 dut, u32 index);
  // Listed blocks of DUT dut in [Start, End], kept as the partition's bad count.
  u32 CountBad(u32 dut, u32 index);
  // The same over `bad`, the DUT's bad blocks in another numbering (any order).
  u32 CountBad(u32 dut, u32 index, std::span<const u32> bad);
  // Posts the capacity text and fails the DUT when the bad count exceeds the reserve; true then.
  bool CapacityCheck(u32 dut, u32 index);
  // Posts the capacity text of partition index and fails the DUT.
  void FailDut(u32 dut, u32 index);
  // Error 32 for an End beyond the device or a negative Start.
  void ConsistencyCheck(u32 index);
  // Logical Start + offset .. End + offset (below the device) onto the good blocks from Start,
  // with `bad` the DUT's bad blocks in ascending order (default: its bad-block list).
  void Walk(u32 dut, u32 index);
  void Walk(u32 dut, u32 index, std::span<const u32> bad);
  // Walk of a partition holding the pair range: pairs of logical blocks in the range take the
  // next two neighbouring blocks that are both good; blocks outside it go one by one.
  void WalkPairs(u32 dut, u32 index, std::span<const u32> bad);
  bool HoldsPairRange(u32 index) const;
  // A data block of a partition placed past its End (or on no block): fails the DUT with the
  // partition's capacity text; true then.
  bool DataPastEndCheck(u32 dut);

  // Two logical blocks the job programs on one physical block of the DUT (overlapping
  // partitions whose shifted data reach another partition's blocks): posts the capacity text of
  // the partition that holds the lower of the two logical blocks and fails the DUT; true then.
  bool SharedBlockCheck(u32 dut);
  // More bad blocks of the DUT inside the partition than its reserve, in a checked partition.
  bool ShortOfBlocks(u32 dut, u32 index) const;
  // A logical block below `below` that the job programs lies on physical block phys of the DUT
  // (a table block the scheme places itself that would also receive data).
  bool DataBlockOn(u32 dut, u32 phys, u32 below) const;
  bool CapacityChecked(u32 index) const { return m_part_start[index] < m_opt.unchecked_from; }

  void BlockNumTranslate(u32 logical, u32 phys[4]) const;

  // ---- the partition table ----
  u32 Count() const { return static_cast<u32>(m_part_start.size()); }
  void SetPartitionCount(u32 count);
  bool IsPartitionUsed(u32 index) const { return m_part_start[index] != NOT_USED; }
  u32 Start(u32 index) const { return m_part_start[index]; }
  u32 End(u32 index) const { return m_part_end[index]; }
  u32 Length(u32 index) const { return m_part_length[index]; }
  u32 Size(u32 index) const { return m_part_size[index]; }
  u32 Pad(u32 index) const { return m_dwPad[index]; }
  u32 Attribute(u32 index) const { return m_part_attr[index]; }
  u32 BadCount(u32 dut, u32 index) const { return m_part_bad_cnt[dut][index]; }
  void SetLength(u32 index, u32 length) { m_part_length[index] = length; }
  // A partition read by the scheme itself: Start, End and Length (Size = End - Start + 1).
  void SetPartition(u32 index, u32 start, u32 end, u32 length) {
    m_part_start[index] = start;
    m_part_end[index] = end;
    m_part_length[index] = length;
    m_part_size[index] = end - start + 1;
  }
  // Blocks first .. last (inclusive) placed in pairs (pair_range).
  void SetPairRange(u32 first, u32 last) {
    m_pair_first = first;
    m_pair_last = last;
  }
  // Logical block of device block 0 (image blocks ahead of the partitions' data).
  void SetLogicalOffset(u32 blocks) { m_logical_offset = blocks; }
  // First candidate block whose cut the walk traces (walk_cut_trace).
  void SetWalkCutTraceFrom(u32 block) { m_opt.walk_cut_trace_from = block; }
  // First Start of the partitions without capacity check (unchecked_from).
  void SetUncheckedFrom(u32 block) { m_opt.unchecked_from = block; }
  u32* Map(u32 dut) const { return m_dwBlockMap[dut]; }

  SpecialBBmarkTable& Marks() { return m_marks; }
  u16* MarkTable() const { return m_marks.Table(); }
  const Options& options() const { return m_opt; }

 private:
  void CheckPadLayout();
  void SelectPads();
  void SelectDataOnly();
  void SelectReserves();
  // Start, End or Length in blocks.
  u32 ToBlocks(u32 value, bool round_up) const;
  u32 EndToBlock(u32 value) const;
  void Deselect(u32 block);
  // Deselects blocks from .. to - 1 (to capped at the device), the highest first; returns how
  // many.
  u32 DeselectRun(u64 from, u64 to);
  void ReadValue(u32 n, const char* what, u32* value);
  // A logical block the job programs: left selected by SelectBlocks, or (when the scheme sets
  // the selection itself) a data block of a partition in use.
  bool Programmed(u32 logical) const;
  // The partition whose walk placed a logical block (the last one whose range holds it).
  u32 WalkedBy(u32 logical) const;
  std::span<const u32> ListOf(u32 dut);
  [[noreturn]] void Refuse(u16 line, const char* text);
  [[noreturn]] void Assert(u16 line, const char* text);

  BadBlockMgr& m_mgr;
  Options m_opt;
  SpecialBBmarkTable m_marks;
  std::vector<u32> m_part_start;
  std::vector<u32> m_part_end;
  std::vector<u32> m_part_length;
  std::vector<u32> m_part_size;
  std::vector<u32> m_part_attr;
  std::array<std::vector<u32>, 4> m_part_bad_cnt;
  std::vector<u32> m_dwPad;
  bbm::HostArrays<u32> m_dwBlockMap;
  u32 m_logical_offset = 0;
  u32 m_pair_first = 1;  // empty until set
  u32 m_pair_last = 0;
  std::vector<u32> m_list;  // one DUT's bad blocks, ascending
  std::vector<u8> m_programmed;  // per logical block, as SelectBlocks left the selection
  std::vector<u32> m_holder;     // SharedBlockCheck: logical block each physical block receives
};
