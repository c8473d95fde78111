/*
 * Builds the table of mark codes, indexed by spare-area position, that a bad-block scan follows up
 * to its end code. SpecialBBmarkTableBuild picks BuildParam, BuildPosition or BuildCodes by the
 * form in the options; Create, Set and Terminate let a caller fill a table by hand instead. A
 * builder works on a local table and hands it to Keep only when complete, so until then Fail must
 * give it back. The builders leave a table already held as it is, while Create replaces it.
 */
#include "bbm/SpecialBBmarkTable.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

constexpr u16 kIgnore = SPBBM_IGNORE;
constexpr u16 kWordAll = SPBBM_WORD_ALL;
constexpr u16 kLowAll = SPBBM_LOW_ALL;
constexpr u16 kHighAll = SPBBM_HIGH_ALL;
constexpr u16 kEnd = SPBBM_END;

using Mark = SpecialBBmarkTable::Mark;
using Codes = SpecialBBmarkTable::Codes;

constexpr Mark kFixed9Bus8[] = {{0, kLowAll}, {5, kLowAll}, {6, kEnd}};
constexpr Mark kFixed9Bus16[] = {{0, kWordAll}, {5, kWordAll}, {6, kEnd}};
constexpr Mark kFixed55Bus8[] = {{0, kLowAll}, {52, kLowAll}, {53, kLowAll}, {54, kEnd}};
constexpr Mark kFixed55Bus16[] = {{0, kWordAll}, {26, kWordAll}, {27, kWordAll}, {28, kEnd}};
constexpr Mark kCtor64Bus8[] = {{0, kLowAll}, {53, kLowAll}, {54, kEnd}};
constexpr Mark kCtor64Bus16[] = {{0, kWordAll}, {5, kWordAll}, {6, kEnd}};
constexpr Mark kFixed224Bus8[] = {{0, kLowAll}, {90, kLowAll}, {224, kEnd}};
// Positions count words here: byte 90 of the x8 list is word 45, and its end at 224 becomes 112.
constexpr Mark kFixed224Bus16[] = {{0, kWordAll}, {45, kWordAll}, {112, kEnd}};

constexpr Codes kFixed9{9, kFixed9Bus8, kFixed9Bus16};
constexpr Codes kFixed55{55, kFixed55Bus8, kFixed55Bus16};
constexpr Codes kCtor64{64, kCtor64Bus8, kCtor64Bus16, true};
// The end code sits at index 224, so the storage needs 225 entries.
constexpr Codes kFixed224{225, kFixed224Bus8, kFixed224Bus16};

constexpr const char* kNoMemory = "Cannot allocate the special bad block mark table";

}  // namespace

SpecialBBmarkTable::SpecialBBmarkTable(BadBlockMgr& mgr, const char* file, const Options& options)
    : m_mgr(&mgr), m_file(file), m_opt(options) {}

SpecialBBmarkTable::~SpecialBBmarkTable() { Release(); }

// The page size counts device words, so 2048 words on x8 and 1024 words on x16 both give 2048
// bytes.
u32 SpecialBBmarkTable::MainBytes() const { return m_mgr->m_page_size * m_mgr->m_dev_word_size; }

// ---------------------------------------------------------------- storage

u16* SpecialBBmarkTable::Take(FlashProgAPI* api, u32 entries, bool heap) {
  u16* t = nullptr;
  // The nothrow form returns null on failure, as a refused host allocation does, so callers need a
  // single test for both sources.
  if (heap)
    t = new (std::nothrow) u16[entries];
  else if (api != nullptr)
    t = static_cast<u16*>(api->MemAlloc(entries * 2));
  // Starting from kIgnore means a builder has to write only the marks and the end code.
  if (t != nullptr)
    for (u32 i = 0; i < entries; ++i) t[i] = kIgnore;
  return t;
}

// heap must be the value the table was taken with, since delete[] and MemFree are not
// interchangeable. api is used only for a host table, so a null api is fine when there is no
// table.
void SpecialBBmarkTable::Give(FlashProgAPI* api, u16* table, bool heap) const {
  if (table == nullptr) return;
  if (heap)
    delete[] table;
  else
    api->MemFree(table);
}

u16* SpecialBBmarkTable::Allocate(u32 entries, bool heap) {
  u16* t = Take(m_mgr->m_prog_api_p, entries, heap);
  if (t == nullptr)
    m_mgr->m_prog_api_p->ExceptionRaise(ALG_ERR_NO_MEMORY, __LINE__, m_file, kNoMemory);
  return t;
}

void SpecialBBmarkTable::Keep(FlashProgAPI* api, u16* table, u32 entries, bool heap) {
  m_api = api;
  m_table = table;
  m_entries = entries;
  m_heap = heap;
}

void SpecialBBmarkTable::Release() {
  Give(m_api, m_table, m_heap);
  // Clearing the members makes a repeated Release, such as the destructor's, do nothing.
  Keep(nullptr, nullptr, 0, false);
}

bool SpecialBBmarkTable::Create(FlashProgAPI* api, u32 entries) {
  // The old table goes first, so a refused Create leaves no table instead of the former one.
  Release();
  // The byte count must fit the host's 32-bit sizes.
  if (api == nullptr || entries == 0 || entries > 0xFFFFFFFFu / sizeof(u16)) return false;
  u16* t = Take(api, entries, false);
  if (t == nullptr) return false;
  Keep(api, t, entries, false);
  Terminate();
  return true;
}

void SpecialBBmarkTable::CreateOrRaise(FlashProgAPI* api, u32 entries, const char* file, u16 line) {
  if (!Create(api, entries)) api->ExceptionRaise(ALG_ERR_NO_MEMORY, line, file, kNoMemory);
}

void SpecialBBmarkTable::Set(u32 pos, u16 code) {
  // A position outside the table is dropped, and without a table m_entries is 0, so nothing is
  // written. The last entry can be set too, which replaces the end code until Terminate is called
  // again.
  if (pos < m_entries) m_table[pos] = code;
}

void SpecialBBmarkTable::Terminate() {
  if (m_entries != 0) m_table[m_entries - 1] = kEnd;
}

// ---------------------------------------------------------------- forms

void SpecialBBmarkTable::Fail(u16* table, bool heap, u32 code, u16 line, const char* text) {
  // The table is not yet in m_table, so the destructor would not free it; it has to go back before
  // the error is raised.
  Give(m_mgr->m_prog_api_p, table, heap);
  m_mgr->m_prog_api_p->ExceptionRaise(code, line, m_file, text);
  // Should the raise return, the builder must not carry on with the freed table.
  std::abort();
}

void SpecialBBmarkTable::WidthFail(u16* table, bool heap, u16 line) {
  const char* text = m_opt.width_text;
  if (text == nullptr)
    text = m_opt.form == FORM_PARAM_64_ONE_STD ? WIDTH_NITHER
           : m_opt.form == FORM_PARAM_200      ? WIDTH_NEITHER
                                               : WIDTH_NIETHER;
  Fail(table, heap, ALG_ERR_GENERAL, line, text);
}

// Writes one code; a position at or behind the end code would let the scan run off the table.
void SpecialBBmarkTable::Put(u16* table, u32 entries, u32 index, u16 code, u16 line) {
  // The last entry is reserved for the end code: with 64 entries, index 62 is the highest allowed.
  // Fail gets heap false because BuildParam, the caller, takes its table from the host.
  if (index + 1 >= entries)
    Fail(table, false, ALG_ERR_GENERAL, line, "Spare area too small for the special bad block mark table");
  table[index] = code;
}

void SpecialBBmarkTable::PageSizeCheck(u32 sizes) const {
  const u32 bytes = MainBytes();
  // A size that is not listed gives 0, which fails against any set of allowed sizes.
  const u32 bit = bytes == 512    ? PAGE_512
                  : bytes == 2048 ? PAGE_2048
                  : bytes == 4096 ? PAGE_4096
                  : bytes == 8192 ? PAGE_8192
                                  : 0;
  if ((bit & sizes) == 0)
    m_mgr->m_prog_api_p->ExceptionRaise(ALG_ERR_GENERAL, __LINE__, m_file,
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
      BuildParam(m_mgr->m_spare_size * m_mgr->m_dev_word_size, false, true);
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
      BuildCodes(kFixed9);
      return;
    case FORM_FIXED_55:
      BuildCodes(kFixed55);
      return;
    case FORM_CTOR_64:
      BuildCodes(kCtor64);
      return;
    case FORM_FIXED_224:
      BuildCodes(kFixed224);
      return;
    case FORM_CODES:
      if (m_opt.codes == nullptr)
        m_mgr->m_prog_api_p->ExceptionRaise(ALG_ERR_ASSERT, __LINE__, m_file,
                                            "assert failed: codes != NULL");
      BuildCodes(*m_opt.codes);
      return;
  }
}

// Marks the standard positions first, then adds the job's own position when its valid flag is not
// 0. one_std matters only on x8; read_masks tells whether the job may narrow x16 marks to half a
// word.
void SpecialBBmarkTable::BuildParam(u32 entries, bool one_std, bool read_masks) {
  if (m_table != nullptr) return;
  // A table needs room for at least one mark and the end code.
  if (entries < 2)
    m_mgr->m_prog_api_p->ExceptionRaise(ALG_ERR_GENERAL, __LINE__, m_file,
                                       "Spare area too small for the special bad block mark table");
  u16* t = Allocate(entries, false);
  t[entries - 1] = kEnd;

  FlashProgAPI* api = m_mgr->m_prog_api_p;
  // Zero is the fallback for a parameter the host leaves untouched: no position of the job's own
  // and no mask.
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
    Fail(t, false, ALG_ERR_GENERAL, __LINE__, text);
  }

  const bool small = SmallPage();
  switch (m_mgr->m_dev_word_size) {
    case 1:
      if (one_std) {
        // With one_std a small page is tested at 5 instead of 0; without it, at both.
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
        // Mask 1 selects the low byte and 2 the high byte; other values keep kWordAll. The chosen
        // half also replaces the standard codes, so all positions are tested alike: offset 3 with
        // mask 2 on a small page sets entries 3, 0 and 5 to kHighAll.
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
      WidthFail(t, false, __LINE__);
  }
  Keep(m_mgr->m_prog_api_p, t, entries, false);
}

void SpecialBBmarkTable::BuildPosition() {
  if (m_table != nullptr) return;
  constexpr u32 entries = 64;
  u16* t = Allocate(entries, false);
  t[entries - 1] = kEnd;

  const u32 word = m_mgr->m_dev_word_size;
  const u32 p0 = (word == 1 && SmallPage()) ? 5 : 0;
  u32 p = p0;
  // p already holds the standard position, so if the host leaves it untouched, only that entry is
  // marked.
  m_mgr->m_prog_api_p->SFValueGet(m_opt.position_param, &p);

  u16 code = kLowAll;
  u32 index = p;
  if (word == 2) {
    code = kWordAll;
    // The job gives a byte position and the table counts words: byte 11 falls in word 5.
    if (m_opt.position_halved) index = p / 2;
  } else if (word != 1) {
    WidthFail(t, false, __LINE__);
  }
  if (index + 1 >= entries) {
    // The message states the limit in the job's own unit. Halved, it is 125, because bytes 124 and
    // 125 both fall in word 62; otherwise it is 62.
    const u32 last = (word == 2 && m_opt.position_halved) ? 2 * (entries - 2) + 1 : entries - 2;
    char text[128];
    std::snprintf(text, sizeof text,
                  "%s %u is outside the special bad block mark table (0 to %u)", m_opt.position_param, p,
                  last);
    Fail(t, false, ALG_ERR_GENERAL, __LINE__, text);
  }
  // The standard position stays marked beside the job's; when the two coincide, the same code is
  // written twice.
  t[p0] = code;
  t[index] = code;
  Keep(m_mgr->m_prog_api_p, t, entries, false);
}

void SpecialBBmarkTable::BuildCodes(const Codes& codes) {
  if (m_table != nullptr) return;
  if (codes.storage == 0)
    m_mgr->m_prog_api_p->ExceptionRaise(ALG_ERR_GENERAL, __LINE__, m_file,
                                        "Special bad block mark table without entries");
  const bool heap = codes.run_time_heap;
  u16* t = Allocate(codes.storage, heap);
  const u32 word = m_mgr->m_dev_word_size;
  if (word != 1 && word != 2) WidthFail(t, heap, __LINE__);
  bool ended = false;
  // The width check above leaves only 1 and 2, so anything that is not x8 here is x16.
  for (const Mark& m : word == 1 ? codes.bus8 : codes.bus16) {
    if (m.index >= codes.storage)
      Fail(t, heap, ALG_ERR_GENERAL, __LINE__,
           "Special bad block mark position outside the table");
    // Codes without mark bits are exempt from the spare limit. On x8, kFixed55 needs more than 53
    // spare bytes under this option; with 16, the mark at 52 fails.
    if (m_opt.marks_within_spare && BadBlockMgr::SpecialBBmarkBits(m.code) != 0 &&
        m.index >= m_mgr->m_spare_size)
      Fail(t, heap, ALG_ERR_GENERAL, __LINE__,
           "Spare area too small for the special bad block mark table");
    t[m.index] = m.code;
    ended = ended || m.code == kEnd;
  }
  // A list without an end code is closed at the last entry; kFixed9 brings its own at index 6 and
  // skips this.
  if (!ended) t[codes.storage - 1] = kEnd;
  Keep(m_mgr->m_prog_api_p, t, codes.storage, heap);
}
