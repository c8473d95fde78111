// The relocation (NR) table of the Monahans boot code and the relocation search behind it, shared
// by the relocation-table schemes.
//
// Every bad block a DUT lists is given a good block of a replacement pool; the table records the
// pairs in the last page of block 0, each DUT its own table:
//   offset 0       'N' 'R'
//   offset 2       n, the listed bad blocks (pool blocks included)
//   offset 4 + 4j  bad block j (low 16 bits), then its replacement (0xFFFF for a bad block at or
//                  above the pool start); entries in list order, ascending
//   up to 4R + 3   0xFF (R = pool blocks); from 4R + 4 on the image's own bytes of that page
// Fields are 16 bits, low byte first on an 8-bit bus and high byte first on a 16-bit bus.
//
// A scheme keeps its pool parameters itself, allocates the tables once (Allocate), rebuilds them
// after every scan (Build), translates with them (Translate) and hands the table page out from its
// PageDataGet (PageDataGet below), finishing the spare area with its own code. MonahansNRScheme
// below is the frame the relocation-table schemes share: members, set-up, checks and page flow.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/BadList.h"
#include "bbm/HostServices.h"
#include "platform/types.h"

class MonahansNRTable {
 public:
  static constexpr u32 NO_BLOCK = 0xFFFFFFFFu;
  // Pages at the end of block 0 the table area covers: the table page p - 1 and the pages
  // p - 24 .. p - 2 that a scheme may leave erased.
  static constexpr u32 TABLE_AREA_PAGES = 24;
  // Spare offset of the first 6-byte sector code.
  static constexpr u32 ECC6_SPARE_OFFSET = 40;

  struct Options {
    const char* file = nullptr;  // the scheme's source file name, for its error reports
    // A bus width other than 8 or 16 bits: error 553 "Not Supportted A\n" (true) or a trace and
    // a table without header and entries (false).
    bool width_error = false;
  };

  // Where the replacements come from.
  struct Pool {
    u32 reserved = 0;       // R: pool blocks; the table area is 4R + 4 bytes
    u32 next_reserved = 0;  // first block after the search area (top-down: searched below it)
    u32 reserved_start = 0; // first block of the search area (bottom-up: searched from it)
    bool top_down = true;
    // A DUT on which a bad block below the pool finds no good block before the device end: with
    // a text (format with the bad block and the socket), that DUT is failed and gets no table;
    // without one the replacement stays NO_BLOCK, which translation refuses (error 40).
    const char* unplaced_text = nullptr;
  };

  // A 6-byte code of a 512-byte sector; width = bytes per bus word.
  using SectorCode = void (*)(const u8* sector, u8* code, u8 width);

  MonahansNRTable(BadBlockMgr& mgr, const Options& options);
  ~MonahansNRTable();
  MonahansNRTable(const MonahansNRTable&) = delete;
  MonahansNRTable& operator=(const MonahansNRTable&) = delete;

  // ---- the relocation search over one DUT's ascending, duplicate-free list ----

  // The r-th block not in the list counting down from next_reserved - 1, r = the list entries
  // at most b. NO_BLOCK when the device has no such block.
  static u32 SearchTopDown(const BadBlockMgr::BadBlkTable* list, u32 count, u32 b,
                           u32 next_reserved);
  // The r-th block not in the list counting up from start. NO_BLOCK when that passes limit - 1.
  static u32 SearchBottomUp(const BadBlockMgr::BadBlkTable* list, u32 count, u32 b, u32 start,
                            u32 limit);

  // ---- set-up ----

  // Error 553 "Only Large page devices supportted by this BBM now" unless the spare area holds
  // 64 bytes.
  void CheckLargePage() const;
  // Error 553 "No Enough space for the BB table\n" unless 4 x reserved + 4 is below the main-area
  // bytes.
  void CheckTableFits(u32 reserved) const;
  // Deselects the device's last `blocks` blocks for programming, then commits (also for none).
  void DeselectTop(u32 blocks) const;
  // Host memory for each DUT's replacements (reserved entries) and table page (filled with 0xFF);
  // error 553 "No Enough memory allocated\n" when refused. Earlier tables are given back first.
  void Allocate(u32 reserved);
  void Free();

  // ---- after the scan ----

  // For each DUT: more listed bad blocks than pool blocks posts "Found too many bad blocks: %d,
  // on DUT%d, max allowed is %d \n" and fails the DUT (READ, its bit, 0, 1); that DUT gets no
  // table and keeps every block in place. Otherwise its replacements and table page are built
  // (and checked as Pool::unplaced_text says). True: the host answered a failure with 0.
  bool Build(const Pool& pool);
  // Replacements and table page of one DUT.
  void BuildDut(u32 dut, const Pool& pool);
  // Forgets every table (a DUT without a table keeps every block in place).
  void Clear();

  // phys[d] = logical, or its replacement where DUT d's table lists it; a result at or past the
  // device on any DUT is error 40 (no text).
  void Translate(u32 logical, u32 phys[4]) const;

  // ---- page data ----

  // DUT dut's table page with the image page's bytes from 4R + 4 to the page end copied in.
  u8* TablePage(u32 dut, const u8* image_page);
  // The 6-byte code of every 512-byte sector of the main area at spare 40 + 6s (e0 .. e5 on an
  // 8-bit bus, e1 e0 e3 e2 e5 e4 on a 16-bit bus); sectors whose code would pass the spare area's
  // end are left out.
  void SpareEcc6Byte(u8* page) const;
  // The same with another code; pair_swap stores e1 e0 e3 e2 e5 e4.
  void SpareSectorCodes(u8* page, SectorCode code, bool pair_swap) const;
  // Spare bytes 8 .. 15 of every 16-byte spare chunk set to 0xFF (left to the device's on-chip
  // ECC).
  void SpareOnChipEccFree(u8* page) const;
  // The boot-ROM BCH code c0 .. c29 of page bytes 0 .. 2079 (main and spare 0 .. 31), stored
  // reversed at spare 32 .. 61 (spare 32 + m = c[29 - m]), on a 16-bit bus pair-swapped
  // (32 + 2k = c[28 - 2k], 33 + 2k = c[29 - 2k]). over_swapped_copy: on a 16-bit bus the code
  // is computed over a copy of the bytes with every pair exchanged.
  void SpareBootRomBch(u8* page, bool over_swapped_copy) const;
  // Error 553 "Page too small for the boot ROM BCH code" unless the page holds the 2080 coded
  // bytes and the 30 parity bytes at spare 32 .. 61.
  void CheckBchFits() const;

  // The page flow of the relocation-table schemes (p = pages per block):
  //   block >= NumBlocksProgGet() or page >= p: error 40;
  //   the image page for all DUTs; then for block 0 only:
  //   page p - 1: each DUT its table page, finished by finish(dut, page);
  //   pages p - 24 .. p - 2 with skip_area_pages: no page on any DUT.
  // With fewer than 24 pages per block every page is the image's.
  template <class Finish>
  void PageDataGet(u32 block, u32 page, BadBlockMgr::DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window, bool skip_area_pages, Finish&& finish);

  bool HasTable(u32 dut) const { return m_table_cnt[dut] != NO_BLOCK; }
  u32 TableEntries(u32 dut) const { return HasTable(dut) ? m_table_cnt[dut] : 0; }
  u32 Reserved() const { return m_reserved; }

  bbm::HostArrays<u32> m_pReplBlocks;  // per DUT, the replacement of each list entry
  bbm::HostArrays<u8> m_pTablePage;    // per DUT, the table page (main plus spare bytes)

 private:
  [[noreturn]] void Raise(u32 code, u16 line, const char* text) const;
  void CheckRange(u32 block, u32 page) const;
  // The first bad block below the pool start that has no replacement, or NO_BLOCK.
  u32 Unplaced(u32 dut, const Pool& pool) const;

  BadBlockMgr& m_mgr;
  Options m_opt;
  u32 m_reserved;
  u32 m_table_cnt[4];  // entries of each DUT's table; NO_BLOCK: no table
};

// The frame of the relocation-table schemes: the pool members and the "MON:" set-up, the table
// rebuilt after every scan, the translation through it, the block counts and the page flow. A
// scheme gives its options and adds the spare step of its table page (TablePageFinish, run when
// m_bUpdateEcc), its own parameters and checks.
class MonahansNRScheme : public BadBlockMgr {
 public:
  struct Options {
    const char* file;        // the scheme's source file name, for its error reports
    const char* init_trace;  // debug trace of Initialize; %d = bytes per bus word
    const char* dtor_trace;  // debug trace of the destructor
    u32 default_reserved;    // pool blocks until "MON: Number of Reserved blocks" sets them
    bool width_error;        // MonahansNRTable::Options::width_error
  };

  static const char* const m_ReservedBlocks_str;    // "MON: Number of Reserved blocks"
  static const char* const m_ForceFFTables_str;     // "MON: Force filling FF to reserved ..."
  static const char* const m_NextReservedBlock_str; // "MON: Next Block of Reserved Area"

  MonahansNRScheme(const BB_SCHEME_PARAMS& params, const Options& options);
  // Reads the pool parameters, checks them against the device, deselects the pool and
  // allocates each DUT's table.
  void Initialize() override;
  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  // The smaller of the image blocks and the blocks below the pool.
  u32 NumBlocksProgGet() override;
  u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
  // MonahansNRTable::PageDataGet; reading back (BadBlockMgr::PageDataGetRead) takes the image's
  // own place of every page, the table page included.
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  // The base checks, the scheme's device checks, then each DUT's pool check, replacements and
  // table. True: stop the job.
  bool BadBlocksReadNotify() override;
  ~MonahansNRScheme() override;
  // start is not used.
  virtual void BlockNumTranslate(u32 logical, u32 phys[4], u32 start);

  u32 m_ReservedBlocks;     // pool blocks at the device end
  u32 m_NextReservedBlock;  // replacements are searched downwards from the block below it
  bool m_bUpdateEcc;        // the table page gets the spare-area step
  bool m_bForceFFTables;    // pages p - 24 .. p - 2 of block 0 stay erased
  MonahansNRTable m_nr;     // each DUT's replacements (m_pReplBlocks) and table page (m_pTablePage)

 protected:
  // The scheme's own parameters: right after the base set-up, and right after "Spare area".
  virtual void EarlyParametersRead() {}
  virtual void EccParametersRead() {}
  // The pool blocks from job parameter `name` into m_ReservedBlocks: error 553 "Missed Special
  // Feature '<name>'" when it is absent, "the value of '<name>' is over range!" past the device;
  // then the table check (CheckTableFits) and the trace of the number.
  void PoolBlocksRead(const char* name);
  // Checks of the new devices before the tables are built. True: stop the job.
  virtual bool DeviceCheck() { return false; }
  // The pool the replacements come from: the R blocks below m_NextReservedBlock, top-down.
  virtual MonahansNRTable::Pool RelocationPool() const;
  // The spare step of a finished table page (default: the 6-byte code of each sector).
  virtual void TablePageFinish(u8* page) { m_nr.SpareEcc6Byte(page); }

  const Options m_opt;
};

template <class Finish>
void MonahansNRTable::PageDataGet(u32 block, u32 page, BadBlockMgr::DATA_MODE_E& mode,
                                  u8* data[4], ImagePageInfo& window, bool skip_area_pages,
                                  Finish&& finish) {
  CheckRange(block, page);
  mode = BadBlockMgr::DATA_MODE_COMMON;
  m_mgr.BadBlockMgr::PageDataGet(block, page, mode, data, window);
  const u32 p = m_mgr.m_pages_per_blk;
  // 32-bit arithmetic: with fewer than 24 pages the area start wraps and no page qualifies.
  if (block != 0 || page < p - TABLE_AREA_PAGES) return;
  if (page == p - 1) {
    mode = BadBlockMgr::DATA_MODE_PER_DUT;
    const u8* image = data[0];
    for (u32 d = 0; d < BadBlockMgr::kMaxSockets; ++d) {
      u8* table = TablePage(d, image);
      finish(d, table);
      data[d] = table;
    }
  } else if (skip_area_pages) {
    mode = BadBlockMgr::DATA_MODE_COMMON;
    for (u32 d = 0; d < BadBlockMgr::kMaxSockets; ++d) data[d] = nullptr;
  }
}
