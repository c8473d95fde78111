// Special bad-block-mark tables: one SPECIAL_BB_MARK_E code per bus word of the spare area,
// ended by SPBBM_END, handed to the power-up mark scan through GetSpecialBBmark(). One builder
// for every form the schemes use; each scheme picks its form.
#pragma once
#include "bbm/BadBlockMgr.h"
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
  };

  // file: the owning scheme's source file name, used in its error reports.
  SpecialBBmarkTable(BadBlockMgr& mgr, const char* file, const Options& options);
  ~SpecialBBmarkTable();
  SpecialBBmarkTable(const SpecialBBmarkTable&) = delete;
  SpecialBBmarkTable& operator=(const SpecialBBmarkTable&) = delete;

  // Builds the table of the configured form once per object; the page-size rule of the
  // spare-sized and by-page-size forms runs on every call.
  void SpecialBBmarkTableBuild();

  // Refuses (553 "Page Size is not supported") a main area outside `sizes`.
  void PageSizeCheck(u32 sizes) const;

  u16* Table() const { return m_table; }
  // Entries of the storage (the end code is at Entries() - 1 for the parameter forms).
  u32 Entries() const { return m_entries; }
  const Options& options() const { return m_opt; }

 private:
  u32 MainBytes() const;
  bool SmallPage() const { return MainBytes() == 512; }
  u16* Allocate(u32 entries);
  void Release(u16* table);
  [[noreturn]] void Fail(u16* table, u32 code, u16 line, const char* text);
  [[noreturn]] void WidthFail(u16* table, u16 line);
  void Put(u16* table, u32 entries, u32 index, u16 code, u16 line);
  void BuildParam(u32 entries, bool one_std, bool read_masks);
  void BuildPosition();
  void BuildFixed();

  BadBlockMgr& m_mgr;
  const char* m_file;
  Options m_opt;
  u16* m_table = nullptr;
  u32 m_entries = 0;
};
