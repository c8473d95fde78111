// Special bad-block-mark tables: one SPECIAL_BB_MARK_E code per bus word of the spare area,
// ended by SPBBM_END, handed to the power-up mark scan through GetSpecialBBmark(). One holder for
// every table a scheme hands out, built one of three ways:
//  - from a form (Options::form) for a manager: the job's mark parameters, the "BB Mark position"
//    parameter, or a fixed table;
//  - from a table of codes the scheme gives (FORM_CODES with Options::codes): its storage size
//    and, per bus width, the positions it marks;
//  - by the owner, code by code (Create, Set, Terminate), for tables no form describes.
// The table's storage comes from the host (MemAlloc) unless a form says otherwise, and goes back
// with the holder.
#pragma once
#include <span>

#include "bbm/BadBlockMgr.h"
#include "platform/ProgAPI.h"
#include "platform/types.h"

class SpecialBBmarkTable {
 public:
  enum FORM_E : u32 {
    FORM_NONE,              // no table
    FORM_PARAM_64,          // job's mark parameters, 64 entries
    FORM_PARAM_SPARE,       // job's mark parameters, one entry per spare byte; page-size rule
    FORM_PARAM_BY_PAGE,     // job's mark parameters, 16/64/224 entries for 512/2048/4096 bytes
    FORM_PARAM_64_ONE_STD,  // as FORM_PARAM_64, one standard position on an 8-bit bus
    FORM_PARAM_200,         // 200 entries, "Bad Block Mark Masks" not read
    FORM_POSITION,          // "BB Mark position", 64 entries
    FORM_FIXED_9,
    FORM_FIXED_55,
    FORM_CTOR_64,  // 64 entries from the run-time heap (built by a constructor)
    FORM_FIXED_224,
    FORM_CODES,  // the table Options::codes gives
  };

  // Main-area sizes in bytes, as a set.
  static constexpr u32 PAGE_512 = 1u << 0;
  static constexpr u32 PAGE_2048 = 1u << 1;
  static constexpr u32 PAGE_4096 = 1u << 2;
  static constexpr u32 PAGE_8192 = 1u << 3;
  static constexpr u32 PAGES_TO_4096 = PAGE_512 | PAGE_2048 | PAGE_4096;
  static constexpr u32 PAGES_TO_8192 = PAGES_TO_4096 | PAGE_8192;

  // The width error texts, as the schemes spell them.
  static constexpr const char* WIDTH_NIETHER = "device data width specified niether 16 nor 8!?";
  static constexpr const char* WIDTH_NITHER = "device data width specified nither 16 nor 8!?";
  static constexpr const char* WIDTH_NEITHER = "device data width specified neither 16 nor 8!?";

  // One marked position of a given table.
  struct Mark {
    u16 index;
    u16 code;
  };
  // A table given as codes: `storage` entries, all SPBBM_IGNORE but the marks of the bus width
  // (bus8 on an 8-bit bus, bus16 on a 16-bit bus). A list without SPBBM_END gets it in the last
  // entry. A position outside the storage is refused.
  struct Codes {
    u32 storage;
    std::span<const Mark> bus8;
    std::span<const Mark> bus16;
    bool run_time_heap = false;  // storage from the run-time heap instead of the host
  };

  struct Options {
    FORM_E form = FORM_NONE;
    // FORM_PARAM_SPARE: accepted main-area sizes.
    u32 page_sizes = PAGES_TO_8192;
    // Width error text; null: the form's own (WIDTH_NITHER for FORM_PARAM_64_ONE_STD,
    // WIDTH_NEITHER for FORM_PARAM_200, WIDTH_NIETHER for the others).
    const char* width_text = nullptr;
    // FORM_POSITION on a 16-bit bus: the position is in bytes and marks entry p / 2; false marks
    // entry p itself.
    bool position_halved = true;
    // FORM_POSITION: the job parameter that gives the position.
    const char* position_param = "BB Mark position";
    // FORM_CODES: the table (kept by the caller for the holder's lifetime).
    const Codes* codes = nullptr;
    // Given tables (fixed forms, FORM_CODES): refuse a table that marks a bus word the device's
    // spare area does not have (such a mark never reads as set, so no block would count as bad).
    bool marks_within_spare = false;
  };

  // A holder the owner fills itself (Create, Set, Terminate).
  SpecialBBmarkTable() = default;
  // A holder built from a form for mgr; file: the owning scheme's source file name, used in its
  // error reports.
  SpecialBBmarkTable(BadBlockMgr& mgr, const char* file, const Options& options);
  ~SpecialBBmarkTable();
  SpecialBBmarkTable(const SpecialBBmarkTable&) = delete;
  SpecialBBmarkTable& operator=(const SpecialBBmarkTable&) = delete;

  // ---- built from the form ----
  // Builds the table of the configured form once per object; the page-size rule of the
  // spare-sized and by-page-size forms runs on every call.
  void SpecialBBmarkTableBuild();
  // Refuses (553 "Page Size is not supported") a main area outside `sizes`.
  void PageSizeCheck(u32 sizes) const;

  // ---- built by the owner ----
  // Takes `entries` codes from the host, all SPBBM_IGNORE with SPBBM_END in the last entry;
  // false when the host refuses (no table).
  bool Create(FlashProgAPI* api, u32 entries);
  // The same; a refusal is error 545 "Cannot allocate the special bad block mark table".
  void CreateOrRaise(FlashProgAPI* api, u32 entries, const char* file, u16 line);
  // Sets the code of a position. Positions outside the table are never written.
  void Set(u32 pos, u16 code);
  // Puts SPBBM_END into the last entry again (after a code was set there).
  void Terminate();
  // Gives the storage back; the holder is empty again.
  void Release();

  // ---- the table ----
  bool Built() const { return m_table != nullptr; }
  u16 At(u32 pos) const { return pos < m_entries ? m_table[pos] : static_cast<u16>(SPBBM_END); }
  // Entries of the storage (the end code is at Entries() - 1 for the parameter forms).
  u32 Entries() const { return m_entries; }
  // The table as GetSpecialBBmark hands it to the algorithm; null when there is none.
  u16* Table() const { return m_table; }
  u16* Get() const { return m_table; }
  const Options& options() const { return m_opt; }

 private:
  u32 MainBytes() const;
  bool SmallPage() const { return MainBytes() == 512; }
  // `entries` SPBBM_IGNORE codes from the host or the heap; null when refused.
  static u16* Take(FlashProgAPI* api, u32 entries, bool heap);
  void Give(FlashProgAPI* api, u16* table, bool heap) const;
  u16* Allocate(u32 entries, bool heap);
  void Keep(FlashProgAPI* api, u16* table, u32 entries, bool heap);
  [[noreturn]] void Fail(u16* table, bool heap, u32 code, u16 line, const char* text);
  [[noreturn]] void WidthFail(u16* table, bool heap, u16 line);
  void Put(u16* table, u32 entries, u32 index, u16 code, u16 line);
  void BuildParam(u32 entries, bool one_std, bool read_masks);
  void BuildPosition();
  void BuildCodes(const Codes& codes);

  BadBlockMgr* m_mgr = nullptr;
  const char* m_file = nullptr;
  Options m_opt;
  FlashProgAPI* m_api = nullptr;  // the host the storage came from
  u16* m_table = nullptr;
  u32 m_entries = 0;
  bool m_heap = false;
};

namespace SkipCommon {
// The skip schemes' name for the holder.
using SpecialMarkTable = ::SpecialBBmarkTable;
}  // namespace SkipCommon
