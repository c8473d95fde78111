// The generic multi-partition map with a bad-block table: up to 16 partitions from the job's
// "QMP Partition N Start / End / Length" parameters, each absorbing its own bad blocks, and, while
// "BBT Enabled" is 0, a last partition that holds the device's bad-block table (LinBBT) at the
// top of the device: logical block m_dev_blocks - 1 carries the main table, m_dev_blocks - 2 the
// mirror.
//
// Base of the table schemes built on this map. A scheme passes its Options (its name for the
// banner, its source file for error reports, its table layout), and supplies PageDataGet and
// BB_TableAnalyzeResult; it may replace any other step. Set-up checks the partition table, selects
// the data blocks only, and takes the page buffers and maps from the host; after every power-up
// scan the maps are rebuilt per DUT (identity outside the partitions) and printed to the event log.
#pragma once
#include <array>

#include "bbm/BBMgr_Qualcomm.h"
#include "schemes/partition/PartitionMap.h"
#include "schemes/table_ecc/LinBBT.h"

class GMPFPartitionMap : public BBMgr_Qualcomm {
 public:
  // Which partition holds the tables.
  enum TABLE_PARTITION_E : u32 {
    TABLE_PARTITION_UNLESS_BBT_ENABLED,  // the last used one while "BBT Enabled" is 0
    TABLE_PARTITION_LAST,                // the last used one; "BBT Enabled" is not read
    TABLE_PARTITION_NONE,  // none: every partition is skip-mapped, the scheme places its tables
  };
  // Where the table partition's Length data blocks lie.
  enum TABLE_DATA_E : u32 {
    TABLE_DATA_TOP,         // its top blocks, the tables among them; mapped downward below them
    TABLE_DATA_FROM_START,  // its first blocks; skip-mapped upward from Start below the tables
    // Its first blocks, each on its own block; a socket on which one of them is bad or holds the
    // main table fails.
    TABLE_DATA_IDENTITY,
  };

  struct Options {
    const char* file = nullptr;        // source file named in error reports
    const char* class_name = nullptr;  // banner: "<class_name> was built on ..."
    // Set-up check of End: END_BEYOND refuses End above the device (End equal to the device's
    // blocks then fails when mapped); END_AT_OR_BEYOND refuses End at the device's blocks too.
    PartitionMap::END_CHECK_E end_check = PartitionMap::END_BEYOND;
    LinBBT::Layout layout;
    // Page geometry the table page is laid out for (main and spare bytes; 0 = any). Other pages,
    // or a device whose table does not fit the main area, are refused at set-up.
    u32 main_bytes = 0;
    u32 spare_bytes = 0;
    // "Debug Messages in Eventlog": the value taken when the job does not set it, and the lowest
    // value taken.
    u32 debug_preset = 1;
    u32 min_debug_level = 0;
    // Banner "<class_name> was built on <date> <time>", followed by "    Bbt-P?:%d dbg:%d".
    bool banner = true;
    bool banner_settings = true;
    // Texts: a partition shorter than its Length (set-up), a partition short of good blocks, a
    // table partition that cannot take its tables and data.
    const char* length_text = "Partition length exceeds partition size.";
    const char* capacity_text = PartitionMap::CAPACITY_DUT;
    const char* table_fail_text = "Too many bad (%d) blocks in partition %d on DUT%d";
    SpecialBBmarkTable::Options marks{.form = SpecialBBmarkTable::FORM_PARAM_64_ONE_STD,
                                      .width_text = SpecialBBmarkTable::WIDTH_NITHER};
    // The table partition's blocks selected and mapped from its top, tables included (0: its
    // Length); with a count, it has no capacity check of its own, a partition of fewer blocks
    // fails every socket, and so does a block mapped more than table_max_drop (0: any) below
    // itself. table_at_top: the table partition must end at the device's last block (553), so
    // that the tables are among the blocks selected.
    u32 table_partition_blocks = 0;
    u32 table_max_drop = 0;
    bool table_at_top = false;
    // "Mapped socket: ..." when the main table moves.
    bool mapped_line = true;
    // BadBlocksReadNotify prints the partition table (and the mapped blocks) at all.
    bool print_tables = true;
    // The device's top blocks selected besides the partitions' data (tables in a reserved tail).
    u32 select_top_blocks = 0;
    // The device's top blocks no partition may reach into (the last used partition's End at
    // most m_dev_blocks - 1 - reserved_tail); else error 553 with tail_text.
    u32 reserved_tail = 0;
    const char* tail_text = nullptr;
    // Devices of more blocks than the table page holds are refused at set-up (0: as many as the
    // page's table bytes hold).
    u32 max_table_blocks = 0;
    // BadBlocksReadNotify: the debug level read again before mapping; the partition table and
    // the mapped blocks printed only while it is not 0; the mapped blocks printed at all.
    bool reread_debug = false;
    bool print_when_debug = false;
    bool print_mapped = true;
    // GetPreProgBlock's line: "<preprog_prefix>PreProgram (BB-table) Block # %d ".
    const char* preprog_prefix = "";
    TABLE_PARTITION_E table_partition = TABLE_PARTITION_UNLESS_BBT_ENABLED;
    TABLE_DATA_E table_data = TABLE_DATA_TOP;
    // Tables the table partition holds: 1 the main table (logical m_dev_blocks - 1), 2 also the
    // mirror (m_dev_blocks - 2).
    u32 table_copies = 2;
    // PrintMappedBlocks: a bad block mapped onto itself reads "--> Not used" (else its map entry).
    bool mapped_not_used = true;
    // Skip walk: a logical block whose candidate passed the partition's End gets no block.
    bool walk_stops_at_end = false;
    // ReadPartitions also refuses an End beyond the device, and posts "Partition Table Error: ..."
    // with the partition's numbers before each refusal but the overlap (with END_UNCHECKED).
    bool partition_error_lines = false;
  };

  GMPFPartitionMap(const BB_SCHEME_PARAMS& p, const Options& options);
  ~GMPFPartitionMap() override;

  // ---- the template's virtual operations ----
  void Initialize() override;
  using BBMgr_Skip::BlockNumTranslate;
  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  u32 NumBlocksProgGet() override;
  u32 NumBlocksReadGet() override;
  bool BadBlocksReadNotify() override;
  bool HasSpecialBBmark() override;
  u16* GetSpecialBBmark() override;
  int GetNumBlocksPreProg() override;
  u32 GetPreProgBlock(u32 index, u32 phys[4]) override;
  BB_MARK_STYLE_E BB_QueryStyle() override;
  int BB_InitialHandleBBMark() override;
  int BB_TableQueryPage(int index, int& block, int& page) override;
  int BB_TableGetNumPages() override;
  bool BB_GetBadBlockInfo(u8* info) override;

  // ---- steps, for schemes that change one ----
  // Step 1 and 2 of Initialize: "BBT Enabled" (preset 0: the table is written; values other than
  // 0 and 1 are refused; read only while it decides the table partition), "Debug Messages in
  // Eventlog" (preset 1), then the banner.
  void ReadSettings();
  // "Debug Messages in Eventlog" into the debug level (preset and floor from the options).
  void ReadDebugLevel();
  // Refuses a page geometry other than the one the scheme's table page is laid out for.
  void GeometryCheck();
  // Refuses a device whose table bytes would run past the page or into the signature.
  void TableFitCheck();
  // Reads and checks every partition; counts the partitions in use.
  void ReadPartitions();
  // Deselects every block, selects the data blocks, commits.
  void SelectBlocks();
  void MapBlocks();
  void MapTablePartition(u32 dut, u32 index);
  // Called for every DUT after its partitions are mapped: tables the scheme places itself.
  virtual void MapTables(u32 dut);
  // The table partition's top block: its End, or the device's last block below an End beyond it.
  u32 TablePartitionTop(u32 index) const;
  void PrintPartitionTable(u32 dut, u32 index);
  void PrintMappedBlocks(u32 dut);

  bool IsPartitionUsed(u32 index) const { return m_map.IsPartitionUsed(index); }
  // The partition that holds the tables (Options::table_partition).
  bool IsTablePartition(u32 index) const;
  // A table read back marks its own block bad: the main table block (logical m_dev_blocks - 1)
  // selected (enable) or deselected for erase and program. A deselection holds only for the
  // devices of this scan: RestoreTableBlock, at the start of the next scan, gives the block its
  // selection back.
  void SelectTableBlock(bool enable);
  void RestoreTableBlock();
  // Posts one event-log line formatted in m_MsgBuf.
  void Post(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // The table pages of the Hamming-ECC table schemes: page 0 of logical blocks m_dev_blocks - 2
  // (mirror) and m_dev_blocks - 1 (main) while "BBT Enabled" is 0, one page per active DUT built
  // from its bad-block list, byte pairs swapped on a 16-bit bus, then the form's ECC fields in
  // order. Every other page is the image's.
  enum SWAP_E : u32 {
    SWAP_16BIT,              // always on a 16-bit bus
    SWAP_16BIT_UNLESS_HOST,  // on a 16-bit bus unless the programmer swaps bytes itself
  };
  // code(page, out, offset) writes the code of the piece of the page at offset to out.
  using EccFn = void (*)(const u8* page, u8* out, u32 offset);
  // One ECC field of the table page: unit u is the code of the piece at data + u x data_stride,
  // `bytes` long, stored at at + u x at_stride. units 0: one unit per data_stride bytes of the
  // page, as far as the codes fit in it; a unit set explicitly that does not fit is error 553.
  //   3 bytes per 512-byte unit in the spare:  {code, 3, 0, 512, spare, 3, 0}
  //   4 bytes behind each 528-byte sector:     {code, 4, 0, 528, 519, 528, sectors}
  //   a code of the signature bytes:           {code, 2, sig, 0, behind, 0, 1}
  struct EccField {
    EccFn code = nullptr;  // null: the field is not used
    u32 bytes = 3;
    u32 data = 0;
    u32 data_stride = 512;
    u32 at = 0;
    u32 at_stride = 3;
    u32 units = 0;
  };
  // Called after each unit's code is stored (field index, unit, the page, the stored code and
  // its length).
  using EccTraceFn = void (*)(GMPFPartitionMap& scheme, u32 field, u32 unit, const u8* page,
                              const u8* code, u32 bytes);
  // "ecc-tbl0Check %X %X %X %X   %X %X %X" (page bytes 0..3, the code's first three bytes)
  // while "Debug Messages in Eventlog" is not 0; codes shorter than three bytes are not traced.
  static void EccCheckTrace(GMPFPartitionMap& scheme, u32 field, u32 unit, const u8* page,
                            const u8* code, u32 bytes);
  struct HammingTableForm {
    SWAP_E swap = SWAP_16BIT;
    std::array<EccField, 2> ecc{};
    EccTraceFn trace = &EccCheckTrace;  // null: no trace
  };
  void HammingTablePageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                               ImagePageInfo& window, const HammingTableForm& form);
  // Stores the codes of ECC field `index` of the form in a table page.
  void StoreEccField(u8* page, const HammingTableForm& form, u32 index);

  const PartitionMap& Map() const { return m_map; }
  LinBBT& Table() { return m_bbt; }
  u32 NumPartitions() const { return m_NumPartitions; }
  u32 BBTEnabled() const { return m_BBTEnabled; }
  u32 DebugLevel() const { return m_DebugLevel; }

 protected:
  static PartitionMap::Options MapOptions(const Options& o);
  static LinBBT::Options TableOptions(const Options& o);
  [[noreturn]] void Refuse(u16 line, const char* text);

  Options m_gopt;
  PartitionMap m_map;
  LinBBT m_bbt;
  u32 m_NumPartitions = 0;
  u32 m_BBTEnabled = 0;
  u32 m_DebugLevel = 1;
  char m_MsgBuf[256] = {};
  // The selection of the main table block before a scan deselected it.
  bool m_TableBlockHeld = false;
  bool m_HeldErase = false;
  bool m_HeldProgram = false;
};
