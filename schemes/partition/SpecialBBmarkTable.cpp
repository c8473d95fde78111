#include "schemes/partition/SpecialBBmarkTable.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

constexpr u16 kIgnore = SPBBM_IGNORE;
constexpr u16 kWordAll = SPBBM_WORD_ALL;
constexpr u16 kLowAll = SPBBM_LOW_ALL;
constexpr u16 kHighAll = SPBBM_HIGH_ALL;
constexpr u16 kEnd = SPBBM_END;

struct Mark {
  u16 index;
  u16 code;
};

// A fixed table: storage entries and, per bus width, the codes written (the rest are ignored).
struct FixedForm {
  u32 storage;
  Mark bus8[4];
  int n8;
  Mark bus16[4];
  int n16;
};

constexpr FixedForm kFixed9{
    9, {{0, kLowAll}, {5, kLowAll}, {6, kEnd}}, 3, {{0, kWordAll}, {5, kWordAll}, {6, kEnd}}, 3};
constexpr FixedForm kFixed55{55,
                             {{0, kLowAll}, {52, kLowAll}, {53, kLowAll}, {54, kEnd}},
                             4,
                             {{0, kWordAll}, {26, kWordAll}, {27, kWordAll}, {28, kEnd}},
                             4};
constexpr FixedForm kCtor64{
    64, {{0, kLowAll}, {53, kLowAll}, {54, kEnd}}, 3, {{0, kWordAll}, {5, kWordAll}, {6, kEnd}}, 3};
constexpr FixedForm kFixed224{225,
                              {{0, kLowAll}, {90, kLowAll}, {224, kEnd}},
                              3,
                              {{0, kWordAll}, {45, kWordAll}, {112, kEnd}},
                              3};

}  // namespace

SpecialBBmarkTable::SpecialBBmarkTable(BadBlockMgr& mgr, const char* file, const Options& options)
    : m_mgr(mgr), m_file(file), m_opt(options) {}

SpecialBBmarkTable::~SpecialBBmarkTable() {
  Release(m_table);
  m_table = nullptr;
}

u32 SpecialBBmarkTable::MainBytes() const { return m_mgr.m_page_size * m_mgr.m_dev_word_size; }

u16* SpecialBBmarkTable::Allocate(u32 entries) {
  u16* t = nullptr;
  if (m_opt.form == FORM_CTOR_64)
    t = new (std::nothrow) u16[entries];
  else
    t = static_cast<u16*>(m_mgr.m_prog_api_p->MemAlloc(entries * 2));
  if (t == nullptr)
    m_mgr.m_prog_api_p->ExceptionRaise(ALG_ERR_NO_MEMORY, __LINE__, m_file,
                                       "Cannot allocate the special bad block mark table");
  for (u32 i = 0; i < entries; ++i) t[i] = kIgnore;
  return t;
}

void SpecialBBmarkTable::Release(u16* table) {
  if (table == nullptr) return;
  if (m_opt.form == FORM_CTOR_64)
    delete[] table;
  else
    m_mgr.m_prog_api_p->MemFree(table);
}

void SpecialBBmarkTable::Fail(u16* table, u32 code, u16 line, const char* text) {
  Release(table);
  m_mgr.m_prog_api_p->ExceptionRaise(code, line, m_file, text);
  std::abort();
}

void SpecialBBmarkTable::WidthFail(u16* table, u16 line) {
  const char* text = m_opt.width_text;
  if (text == nullptr)
    text = m_opt.form == FORM_PARAM_64_ONE_STD ? WIDTH_NITHER
           : m_opt.form == FORM_PARAM_200      ? WIDTH_NEITHER
                                               : WIDTH_NIETHER;
  Fail(table, ALG_ERR_GENERAL, line, text);
}

// Writes one code; a position at or behind the end code would let the scan run off the table.
void SpecialBBmarkTable::Put(u16* table, u32 entries, u32 index, u16 code, u16 line) {
  if (index + 1 >= entries)
    Fail(table, ALG_ERR_GENERAL, line, "Spare area too small for the special bad block mark table");
  table[index] = code;
}

void SpecialBBmarkTable::PageSizeCheck(u32 sizes) const {
  const u32 bytes = MainBytes();
  const u32 bit = bytes == 512    ? PAGE_512
                  : bytes == 2048 ? PAGE_2048
                  : bytes == 4096 ? PAGE_4096
                  : bytes == 8192 ? PAGE_8192
                                  : 0;
  if ((bit & sizes) == 0)
    m_mgr.m_prog_api_p->ExceptionRaise(ALG_ERR_GENERAL, __LINE__, m_file,
                                       "Page Size is not supported");
}

void SpecialBBmarkTable::SpecialBBmarkTableBuild() {
  switch (m_opt.form) {
    case FORM_NONE:
      return;
    case FORM_PARAM_64:
      BuildParam(64, false, true);
      return;
    case FORM_PARAM_SPARE:
      PageSizeCheck(m_opt.page_sizes);
      BuildParam(m_mgr.m_spare_size * m_mgr.m_dev_word_size, false, true);
      return;
    case FORM_PARAM_BY_PAGE: {
      PageSizeCheck(PAGES_TO_4096);
      const u32 bytes = MainBytes();
      BuildParam(bytes == 512 ? 16 : bytes == 2048 ? 64 : 224, false, true);
      return;
    }
    case FORM_PARAM_64_ONE_STD:
      BuildParam(64, true, true);
      return;
    case FORM_PARAM_200:
      BuildParam(200, false, false);
      return;
    case FORM_POSITION:
      BuildPosition();
      return;
    case FORM_FIXED_9:
    case FORM_FIXED_55:
    case FORM_CTOR_64:
    case FORM_FIXED_224:
      BuildFixed();
      return;
  }
}

void SpecialBBmarkTable::BuildParam(u32 entries, bool one_std, bool read_masks) {
  if (m_table != nullptr) return;
  if (entries < 2)
    m_mgr.m_prog_api_p->ExceptionRaise(ALG_ERR_GENERAL, __LINE__, m_file,
                                       "Spare area too small for the special bad block mark table");
  u16* t = Allocate(entries);
  t[entries - 1] = kEnd;

  FlashProgAPI* api = m_mgr.m_prog_api_p;
  u32 valid = 0, offset = 0, masks = 0;
  if (read_masks) {
    api->SFValueGet("Special BB Mark Valid", &valid);
    api->SFValueGet("Bad Block Marker Offset", &offset);
    api->SFValueGet("Bad Block Mark Masks", &masks);
  } else {
    api->SFValueGet("Bad Block Marker Offset", &offset);
    api->SFValueGet("Special BB Mark Valid", &valid);
  }
  // The job's position must leave the end code in place.
  if (valid != 0 && offset + 1 >= entries) {
    char text[128];
    std::snprintf(
        text, sizeof text,
        "Bad Block Marker Offset %u is outside the special bad block mark table (0 to %u)", offset,
        entries - 2);
    Fail(t, ALG_ERR_GENERAL, __LINE__, text);
  }

  const bool small = SmallPage();
  switch (m_mgr.m_dev_word_size) {
    case 1:
      if (one_std) {
        Put(t, entries, small ? 5 : 0, kLowAll, __LINE__);
      } else {
        Put(t, entries, 0, kLowAll, __LINE__);
        if (small) Put(t, entries, 5, kLowAll, __LINE__);
      }
      if (valid != 0) t[offset] = kLowAll;
      break;
    case 2: {
      Put(t, entries, 0, kWordAll, __LINE__);
      if (small) Put(t, entries, 5, kWordAll, __LINE__);
      if (valid != 0) {
        t[offset] = kWordAll;
        const u16 half = !read_masks ? 0 : masks == 1 ? kLowAll : masks == 2 ? kHighAll : 0;
        if (half != 0) {
          t[offset] = half;
          t[0] = half;
          if (small) t[5] = half;
        }
      }
      break;
    }
    default:
      WidthFail(t, __LINE__);
  }
  m_table = t;
  m_entries = entries;
}

void SpecialBBmarkTable::BuildPosition() {
  if (m_table != nullptr) return;
  constexpr u32 entries = 64;
  u16* t = Allocate(entries);
  t[entries - 1] = kEnd;

  const u32 word = m_mgr.m_dev_word_size;
  const u32 p0 = (word == 1 && SmallPage()) ? 5 : 0;
  u32 p = p0;
  m_mgr.m_prog_api_p->SFValueGet("BB Mark position", &p);

  u16 code = kLowAll;
  u32 index = p;
  if (word == 2) {
    code = kWordAll;
    if (m_opt.position_halved) index = p / 2;
  } else if (word != 1) {
    WidthFail(t, __LINE__);
  }
  if (index + 1 >= entries) {
    const u32 last = (word == 2 && m_opt.position_halved) ? 2 * (entries - 2) + 1 : entries - 2;
    char text[128];
    std::snprintf(text, sizeof text,
                  "BB Mark position %u is outside the special bad block mark table (0 to %u)", p,
                  last);
    Fail(t, ALG_ERR_GENERAL, __LINE__, text);
  }
  t[p0] = code;
  t[index] = code;
  m_table = t;
  m_entries = entries;
}

void SpecialBBmarkTable::BuildFixed() {
  if (m_table != nullptr) return;
  const FixedForm& f = m_opt.form == FORM_FIXED_9    ? kFixed9
                       : m_opt.form == FORM_FIXED_55 ? kFixed55
                       : m_opt.form == FORM_CTOR_64  ? kCtor64
                                                     : kFixed224;
  u16* t = Allocate(f.storage);
  const u32 word = m_mgr.m_dev_word_size;
  if (word != 1 && word != 2) WidthFail(t, __LINE__);
  const Mark* marks = word == 1 ? f.bus8 : f.bus16;
  const int n = word == 1 ? f.n8 : f.n16;
  for (int i = 0; i < n; ++i) t[marks[i].index] = marks[i].code;
  m_table = t;
  m_entries = f.storage;
}
