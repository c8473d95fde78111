#include "bbm/BadBlockMgr.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "bbm/BadList.h"
#include "bbm/HostServices.h"
#include "host/LM_Phapi.h"
#include "platform/debug.h"

namespace {

const char kFile[] = "BadBlockMgr";

// Event-log lines are at most this long.
constexpr int kLogLine = 85;

const char* SpareAreaWord(u32 value) {
  switch (value) {
    case 0: return "unused";
    case 1: return "enabled";
    case 2: return "ecc";
    case 3: return "ecc linux";
    case 4: return "update ecc field";
    case 5: return "ecc imx31";
    default: return "unkonw option";
  }
}

// Answers of a query function as values.
bool QueryText(BadBlockMgr::BBQueryFunc q, BadBlockMgr::BB_SUPPORT_QUERY_E what,
               const char** text) {
  void* v = nullptr;
  if (!q(what, &v)) return false;
  *text = static_cast<const char*>(v);
  return true;
}

bool QueryId(BadBlockMgr::BBQueryFunc q, u32* id) {
  void* v = nullptr;
  if (!q(BadBlockMgr::BBQ_UNIQUE_ID, &v)) return false;
  *id = static_cast<u32>(reinterpret_cast<std::uintptr_t>(v));
  return true;
}

bool QueryConstruct(BadBlockMgr::BBQueryFunc q, BadBlockMgr::BBConstructFunc* fn) {
  void* v = nullptr;
  if (!q(BadBlockMgr::BBQ_CONSTRUCT, &v)) return false;
  *fn = reinterpret_cast<BadBlockMgr::BBConstructFunc>(v);
  return true;
}

}  // namespace

// ---------------------------------------------------------------- statics

const char* const BadBlockMgr::m_spec_func_BB_type = "Bad block handling type";
const char* const BadBlockMgr::m_spec_func_spare_area_type = "Spare area";
const char* const BadBlockMgr::m_spec_func_needed_good_blk_start =
    "Required good block area: Start block";
const char* const BadBlockMgr::m_spec_func_needed_good_blk_size =
    "Required good block area: Number of blocks";
const char* const BadBlockMgr::m_spec_func_RBA_start = "RBA area: Start block";
const char* const BadBlockMgr::m_spec_func_RBA_size = "RBA area: Number of blocks";
const char* const BadBlockMgr::m_spec_func_UBA_start = "UBA area: Start block";

// Constant-initialised, so the registry is usable from the first static initialiser on.
constinit BadBlockMgr::BBQueryFunc BadBlockMgr::BBQ_Ptrs[BadBlockMgr::kMaxBBSchemes] = {};
constinit int BadBlockMgr::iNumBBQEntries = 0;

// ---------------------------------------------------------------- construction

BadBlockMgr::BadBlockMgr(u32 dev_blocks, u32 img_blocks, u32 pages_per_block, u32 blk_bad_max,
                         u32 main_words, u32 spare_words, FlashProgAPI* prog_api_p, u8 data_width,
                         u32 die_avail_start, u32 die_data_start, u32 die_avail_end,
                         u32 die_data_end, u32 whole_avail_size, u32 bb_mark_offset)
    : m_dev_blocks(dev_blocks),
      m_img_blocks(img_blocks),
      m_die_avail_start(die_avail_start),
      m_die_data_start(die_data_start),
      m_whole_avail_size(whole_avail_size),
      m_die_avail_end(die_avail_end),
      m_die_data_end(die_data_end),
      m_pages_per_blk(pages_per_block),
      m_page_size(main_words),
      m_main_size(main_words),
      m_spare_size(spare_words),
      m_total_size(main_words + spare_words),
      m_mainarea_sz_bytes((main_words * data_width) >> 3),
      m_spare_sz_bytes((spare_words * data_width) >> 3),
      m_page_total_bytes((static_cast<u32>(data_width) >> 3) * (main_words + spare_words)),
      m_page_sz_bytes((static_cast<u32>(data_width) >> 3) * (main_words + spare_words)),
      m_dev_word_size(static_cast<u32>(data_width) >> 3),
      m_dev_word_bits(data_width),
      m_spare_area_enable(0),
      m_blk_bad_max(blk_bad_max),
      m_needed_good_blk_start(0),
      m_needed_good_blk_size(0),
      m_is_initialized(false),
      m_prog_api_p(prog_api_p),
      m_bad_blk_table{},
      m_bb_table_buf(nullptr),
      m_bad_blk_cnt{},
      m_bad_blk_found{},
      m_bb_mark_offset(bb_mark_offset),
      m_post_info_cnt(0),
      m_bb_list_size(0) {}

BadBlockMgr::BadBlockMgr(const BB_SCHEME_PARAMS& p, u32 bb_mark_offset)
    : BadBlockMgr(p.dev_blocks, p.img_blocks, p.pages_per_block, p.blk_bad_max, p.main_words,
                  p.spare_words, p.prog_api_p, p.data_width, p.die_avail_start, p.die_data_start,
                  p.die_avail_end, p.die_data_end, p.whole_avail_size, bb_mark_offset) {}

void* BadBlockMgr::operator new(std::size_t size, ALIGNED_BUF_E) {
  // An exhausted pool is reported (error 31) by the facade; without a host to raise it, the
  // object still must not be built at a null address.
  void* p = LM_Phapi::AlignedBufGet(static_cast<u32>(size));
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void BadBlockMgr::operator delete(void* p, ALIGNED_BUF_E) {
  if (p != nullptr) LM_Phapi::AlignedBufFree(p);
}

void BadBlockMgr::operator delete(void* p) {
  if (p != nullptr) LM_Phapi::AlignedBufFree(p);
}

void BadBlockMgr::DeleteObj() {
  this->~BadBlockMgr();
  LM_Phapi::AlignedBufFree(this);
}

BadBlockMgr::~BadBlockMgr() {
  dbgprintf("BadBlockMgr: dtor\n");
  for (auto& list : m_bad_blk_table) {
    delete[] list;
    list = nullptr;
  }
  delete[] m_bb_table_buf;
  m_bb_table_buf = nullptr;
}

// ---------------------------------------------------------------- errors

void BadBlockMgr::ErrorRaiseOn(FlashProgAPI* api, u32 code, u16 line, const char* file,
                               const char* text) {
  if (api != nullptr) api->ExceptionRaise(code, line, file, text);
  // Without a host of its own the manager reports through the facade's host.
  ExcErrorMsg(code, line, file, text);
  std::abort();
}

void BadBlockMgr::ErrorRaise(u32 code, u16 line, const char* file, const char* text) const {
  ErrorRaiseOn(m_prog_api_p, code, line, file, text);
}

// ---------------------------------------------------------------- set-up and parameters

void BadBlockMgr::Initialize() {
  u32 value = 0;
  if (m_prog_api_p->SFValueGet(m_spec_func_needed_good_blk_start, &value))
    m_needed_good_blk_start = value;
  value = 0;
  if (m_prog_api_p->SFValueGet(m_spec_func_needed_good_blk_size, &value))
    m_needed_good_blk_size = value;
  // Summed wide: an area that wraps past 2^32 lies beyond the device as well.
  if (static_cast<u64>(m_needed_good_blk_start) + m_needed_good_blk_size > m_dev_blocks)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "NeededGoodBlock area exceeds device size.");

  m_spare_area_enable = 1;

  value = 0;
  if (m_prog_api_p->SFValueGet(m_spec_func_spare_area_type, &value)) {
    std::string line = "Spare Area settings = ";
    line += SpareAreaWord(value);
    m_prog_api_p->EvtLogPost(line.c_str());
    dbgprintf("Please note spare area will normally programmed even set as DISABLED unless BBM "
              "has other handling\n");
  }
  dbgprintf("BadBlockMgr: _BB_DEBUG defined, parameterchecks are enabled\n");

  // One entry more than allowed, so that BadBlocksReadNotify sees an overflow; never more than
  // one entry per device block plus that one.
  const u32 size = (m_blk_bad_max < m_dev_blocks ? m_blk_bad_max : m_dev_blocks) + 1;
  if (m_bb_list_size != size) {
    for (auto& list : m_bad_blk_table) {
      delete[] list;
      list = nullptr;
    }
    delete[] m_bb_table_buf;
    m_bb_table_buf = nullptr;
  }
  for (auto& list : m_bad_blk_table)
    if (list == nullptr) list = new BadBlkTable[size];
  if (m_bb_table_buf == nullptr) m_bb_table_buf = new u32[size];
  m_bb_list_size = size;
  for (auto* list : m_bad_blk_table) std::memset(list, 0, sizeof(BadBlkTable) * size);
  std::memset(m_bb_table_buf, 0, sizeof(u32) * size);
  for (u32 d = 0; d < kMaxSockets; ++d) m_bad_blk_cnt[d] = m_bad_blk_found[d] = 0;

  m_post_info_cnt = 0;
  m_is_initialized = true;

  if (!LM_Phapi::m_initialized) LM_Phapi::Initialize();
  LM_Phapi::RegisterAPI(this);
}

int BadBlockMgr::SFValueGetPrivate(const char* name, u32* value, u16 line, const char* file) {
  const int answer = m_prog_api_p->SFValueGet(name, value);
  if (answer != 0) return answer;
  char text[160];
  std::snprintf(text, sizeof text, "Missing parameter: %s", name != nullptr ? name : "");
  ErrorRaise(ALG_ERR_GENERAL, line, file, text);
}

u32 BadBlockMgr::UserDataSizeCheck(u32 max_size) {
  const char* size_text = m_prog_api_p->JobValueText(18);
  const u64 image = size_text != nullptr ? std::strtoull(size_text, nullptr, 10) : 0;
  const char* message = nullptr;
  u64 provided = 0, allowed = 0;
  if (m_whole_avail_size == 0) {
    if (image > max_size) {
      message = "User data image size exceeds maximum available size";
      provided = image;
      allowed = max_size;
    }
  } else {
    const u32 die_data = m_die_data_end - m_die_data_start;
    const u32 die_avail = m_die_avail_end - m_die_avail_start;
    if (image > m_whole_avail_size) {
      message = "Whole user data image size exceeds whole maximum available size on the devic";
      provided = image;
      allowed = m_whole_avail_size;
    } else if (die_data > die_avail) {
      message = "User data image size for the Die exceeds maximum available size on the Die";
      provided = die_data;
      allowed = die_avail;
    } else if (die_avail > max_size) {
      message = "User data image size exceeds maximum available size on the Die for the "
                "requirement of the BadBlockScheme";
      provided = die_avail;
      allowed = max_size;
    }
  }
  if (message != nullptr) {
    char text[200];
    std::snprintf(text, sizeof text, "%s (%llu bytes provided, %llu bytes max)", message,
                  static_cast<unsigned long long>(provided),
                  static_cast<unsigned long long>(allowed));
    ErrorRaise(ALG_ERR_IMAGE_SIZE, __LINE__, kFile, text);
  }
  return static_cast<u32>(image);
}

void BadBlockMgr::BBMarkerOffsetOptionRead(const char* file, u16 line) {
  u32 value = 0;
  if (m_prog_api_p->SFValueGet("Bad Block Marker Offset", &value) == 0 || value != 1) return;
  if (m_page_size != 2048)
    ErrorRaise(ALG_ERR_GENERAL, line, file, "Invalid setting for \"BB Marker Offset\"");
  m_bb_mark_offset = 48;
}

// ---------------------------------------------------------------- bad-block lists and checks

int BadBlockMgr::ReportBadBlock(u16 dut_mask, u32 block) {
  if (!m_is_initialized) ErrorRaise(ALG_ERR_ASSERT, __LINE__, kFile, "not intialized");
  for (u32 d = 0; d < kMaxSockets; ++d) {
    if ((dut_mask & (1u << d)) == 0) continue;
    if (m_bad_blk_cnt[d] <= m_blk_bad_max && m_bad_blk_cnt[d] < m_bb_list_size) {
      m_bad_blk_table[d][m_bad_blk_cnt[d]].dwBadBlk = block;
      ++m_bad_blk_cnt[d];
    }
    ++m_bad_blk_found[d];
  }
  return 0;
}

void BadBlockMgr::NewDevicesNotify() {
  if (!m_is_initialized) ErrorRaise(ALG_ERR_ASSERT, __LINE__, kFile, "not intialized");
  for (u32 d = 0; d < kMaxSockets; ++d) {
    std::memset(m_bad_blk_table[d], 0, sizeof(BadBlkTable) * m_bb_list_size);
    m_bad_blk_cnt[d] = 0;
    m_bad_blk_found[d] = 0;
  }
}

void BadBlockMgr::PostBadBlockInfo() {
  ++m_post_info_cnt;
  u32 most = 0;
  for (u32 d = 0; d < kMaxSockets; ++d)
    if (m_bad_blk_cnt[d] > most) most = m_bad_blk_cnt[d];
  const std::size_t capacity = static_cast<std::size_t>(most) * 8 + 60;
  const u16 active = ::ActiveDUTMaskGet();

  std::string msg;
  msg.reserve(capacity);
  char piece[64];
  for (u32 d = 0; d < kMaxSockets; ++d) {
    std::snprintf(piece, sizeof piece, "Skt%u bad blocks= ", 4 - d);
    msg = piece;
    if ((active & (1u << d)) == 0) {
      msg += "<disabled> ";
    } else {
      std::snprintf(piece, sizeof piece, "<%2u>", m_bad_blk_found[d]);
      msg += piece;
      if (m_bad_blk_found[d] > m_bad_blk_cnt[d]) {
        std::snprintf(piece, sizeof piece, " found(only %2u listed)", m_bad_blk_cnt[d]);
        msg += piece;
      }
    }
    for (u32 i = 0; i < m_bad_blk_cnt[d]; ++i) {
      if (msg.size() + 6 >= capacity)
        ErrorRaise(ALG_ERR_ASSERT, __LINE__, kFile, "assert failed: strlen(msg)+6 < buf_len");
      std::snprintf(piece, sizeof piece, " %u,", m_bad_blk_table[d][i].dwBadBlk);
      msg += piece;
    }
    if (capacity > static_cast<std::size_t>(kLogLine))
      MgrLogMsg(msg.data(), static_cast<int>(capacity));
    else
      m_prog_api_p->EvtLogPost(msg.c_str());
  }
}

bool BadBlockMgr::BadBlocksReadNotify() { return BadBlocksCheck(true); }

bool BadBlockMgr::BadBlocksCheck(bool block0_checked, u8* failed) {
  bool stop = false;
  if (failed != nullptr) *failed = 0;
  char text[80];
  for (u32 d = 0; d < kMaxSockets; ++d) {
    const u32 socket = SocketNumChange(d + 1);
    bool finding = false;
    if (m_bad_blk_cnt[d] > m_blk_bad_max) {
      std::snprintf(text, sizeof text, "To many bad blocks on Skt%u, need:%u blocks", socket,
                    m_bad_blk_cnt[d] + 1);
      m_bad_blk_cnt[d] = m_blk_bad_max;
      finding = true;
    } else {
      const u64 good_start = m_needed_good_blk_start;
      const u64 good_end = good_start + m_needed_good_blk_size;
      for (u32 i = 0; i < m_bad_blk_cnt[d] && !finding; ++i) {
        const u32 b = m_bad_blk_table[d][i].dwBadBlk;
        if (b == 0 && !block0_checked) continue;
        if (b == 0) {
          std::snprintf(text, sizeof text, "Block 0 is bad on Skt%u", socket);
          finding = true;
        } else if (b >= good_start && b < good_end) {
          std::snprintf(text, sizeof text, "Bad block in Required good block area on Skt%u",
                        socket);
          finding = true;
        }
      }
    }
    if (!finding) continue;
    if (failed != nullptr) *failed = static_cast<u8>(*failed | 1u << d);
    if (bbm::FailSocket(m_prog_api_p, d, text)) stop = true;
  }
  return stop;
}

void BadBlockMgr::MgrLogMsg(char* text, int size) {
  if (text == nullptr) return;
  if (size <= 0) {
    m_prog_api_p->EvtLogPost(text);
    return;
  }
  const std::size_t len = strnlen(text, static_cast<std::size_t>(size));
  if (len <= static_cast<std::size_t>(kLogLine)) {
    m_prog_api_p->EvtLogPost(std::string(text, len).c_str());
    return;
  }
  std::size_t pos = 0;
  while (len - pos > static_cast<std::size_t>(kLogLine)) {
    std::size_t cut = kLogLine;  // characters posted from pos
    for (std::size_t i = kLogLine - 1; i >= 1; --i) {
      if (text[pos + i] == ',') {
        cut = i + 1;
        break;
      }
    }
    m_prog_api_p->EvtLogPost(std::string(text + pos, cut).c_str());
    pos += cut;
  }
  m_prog_api_p->EvtLogPost(std::string(text + pos, len - pos).c_str());
}

u32 BadBlockMgr::GetBadBlockTable(u32 dut, u32** out) {
  if (out == nullptr) ErrorRaise(ALG_ERR_ASSERT, __LINE__, kFile, "assert failed: pBBTable != NULL");
  if (dut >= static_cast<u32>(MAX_SOCKET_NUM))
    ErrorRaise(ALG_ERR_ASSERT, __LINE__, kFile, "assert failed: nDUT < MAX_SOCKET_NUM");
  if (m_bb_table_buf == nullptr) {
    *out = nullptr;
    return 0;
  }
  std::memset(m_bb_table_buf, 0, sizeof(u32) * m_bb_list_size);
  for (u32 i = 0; i < m_bad_blk_cnt[dut]; ++i) m_bb_table_buf[i] = m_bad_blk_table[dut][i].dwBadBlk;
  *out = m_bb_table_buf;
  return m_bad_blk_cnt[dut];
}

// ---------------------------------------------------------------- page data and utilities

u32 BadBlockMgr::NumWordsProgPerPageGet(u32, u32) {
  return m_spare_area_enable != 0 ? m_page_size + m_spare_size : m_page_size;
}

u32 BadBlockMgr::NumWordsReadPerPageGet(u32 block, u32 page) {
  return NumWordsProgPerPageGet(block, page);
}

void BadBlockMgr::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                              ImagePageInfo& window) {
  mode = DATA_MODE_COMMON;
  const u64 offset =
      (static_cast<u64>(block) * m_pages_per_blk + page) * static_cast<u64>(m_page_sz_bytes);
  const u64 image_end = static_cast<u64>(m_img_blocks) * m_pages_per_blk * m_page_sz_bytes;
  if (offset >= image_end) ErrorRaise(ALG_ERR_RANGE, __LINE__, kFile, nullptr);
  if ((block > NumBlocksProgGet() && block > NumBlocksReadGet()) || page > m_pages_per_blk)
    ErrorRaise(ALG_ERR_RANGE, __LINE__, kFile, nullptr);

  // Distance of the page from the window's start (low 32 bits of the image offsets); a page
  // before the window wraps to a large distance and fails the end check as well.
  const u32 distance = static_cast<u32>(offset) - window.img_offset_lo;
  const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(window.beg_data_p);
  const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(window.end_data_p);
  if (window.beg_data_p == nullptr || last < begin ||
      static_cast<u64>(distance) + m_page_sz_bytes > static_cast<u64>(last - begin) + 1)
    ErrorRaise(ALG_ERR_RANGE, __LINE__, kFile, nullptr);

  u8* p = window.beg_data_p + distance;
  for (int d = 0; d < 4; ++d) data[d] = p;
}

void BadBlockMgr::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) {
  DATA_MODE_E mode = DATA_MODE_COMMON;
  u8* pages[4] = {};
  BadBlockMgr::PageDataGet(block, page, mode, pages, window);
  data = pages[0];
}

void BadBlockMgr::SkipTranslate(u32 logical, u32 phys[4], u32 start, u16 error_duts,
                                const char* file, u16 line) {
  for (u32 d = 0; d < kMaxSockets; ++d) {
    const u64 block = bbm::BadList::Of(*this, d).SkipWalk(start, logical);
    if (block >= m_dev_blocks && (error_duts & (1u << d)) != 0)
      ErrorRaise(ALG_ERR_RANGE, line, file, nullptr);
    phys[d] = block > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(block);
  }
}

void BadBlockMgr::BlockNumTranslate_Skip(u32 logical, u32 phys[4], u32 start) {
  SkipTranslate(logical, phys, start, ::ActiveDUTMaskGet(), kFile, __LINE__);
}

void BadBlockMgr::BBMgr_SwapEndian(u8* src, u32 bytes, u8* dst, u8 width) {
  if (src == nullptr && dst == nullptr)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "wrong parameters 1\n");
  if (src == nullptr) src = dst;
  if (dst == nullptr) dst = src;
  if (width == 0) width = static_cast<u8>(m_dev_word_size * 8);
  if (bytes == 0) bytes = m_page_sz_bytes;
  switch (width) {
    case 8:
      if (dst != src) std::memmove(dst, src, bytes);
      break;
    case 16:
      if (bytes % 2 != 0) ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "wrong parameters A\n");
      for (u32 k = 0; k < bytes; k += 2) {
        const u8 b0 = src[k], b1 = src[k + 1];
        dst[k] = b1;
        dst[k + 1] = b0;
      }
      break;
    case 32:
      if (bytes % 4 != 0) ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "wrong parameters A\n");
      for (u32 k = 0; k < bytes; k += 4) {
        const u8 b0 = src[k], b1 = src[k + 1], b2 = src[k + 2], b3 = src[k + 3];
        dst[k] = b3;
        dst[k + 1] = b2;
        dst[k + 2] = b1;
        dst[k + 3] = b0;
      }
      break;
    default:
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "wrong parameters 2\n");
  }
}

// A table page as the table pass delivers it holds one u16 value per bus word. Width 16 gives
// each word's two bytes upper byte first, in the order the bus carried them.
void BadBlockMgr::BBTable_Flexmemcpy(u8* dst, u8* src, u32 count, u8 width) {
  if (width == 0) width = static_cast<u8>(m_dev_word_size * 8);
  if (count == 0) count = m_page_size + m_spare_size;
  if (width == 16) {
    for (u32 i = 0; i < count; ++i) {
      u16 word;
      std::memcpy(&word, src + 2 * static_cast<std::size_t>(i), sizeof word);
      dst[2 * static_cast<std::size_t>(i)] = static_cast<u8>(word >> 8);
      dst[2 * static_cast<std::size_t>(i) + 1] = static_cast<u8>(word & 0xFF);
    }
  } else if (width == 8) {
    for (u32 i = 0; i < count; ++i) {
      u16 word;
      std::memcpy(&word, src + 2 * static_cast<std::size_t>(i), sizeof word);
      dst[i] = static_cast<u8>(word & 0xFF);
    }
  } else {
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "BBTable_Flexmemcpy Error\n");
  }
}

u16 BadBlockMgr::SpecialBBmarkBits(u16 code) {
  switch (code) {
    case SPBBM_WORD_ALL:
    case SPBBM_WORD_ANY: return 0xFFFF;
    case SPBBM_LOW_ALL:
    case SPBBM_LOW_ANY: return 0x00FF;
    case SPBBM_HIGH_ALL:
    case SPBBM_HIGH_ANY: return 0xFF00;
    default: return 0;
  }
}

// ---------------------------------------------------------------- base answers

int BadBlockMgr::ReportBackBadBlock(u8*) { return 0; }
void BadBlockMgr::NewImageDataNotify() {}
u32 BadBlockMgr::GetBadBlockMarkOffset() { return m_bb_mark_offset; }
int BadBlockMgr::GetBlocksToMarkBad(int[4], u32*[4], u8*, int*) { return 2; }
void BadBlockMgr::CleanUpGetBlocksToMarkBad(int[4], u32*[4]) {}
int BadBlockMgr::FillBadBlocksWithZeros() { return 0; }
int BadBlockMgr::EraseBadBlockBeforeFillWithZeros() { return 0; }
bool BadBlockMgr::HasSpecialBBmark() { return false; }
u16* BadBlockMgr::GetSpecialBBmark() { return nullptr; }
int BadBlockMgr::GetNumBlocksPreProg() { return 0; }
u32 BadBlockMgr::GetPreProgBlock(u32, u32[4]) { return 0xFFFFFFFFu; }
bool BadBlockMgr::BBMDisturbBlankCheck() { return false; }
BB_MARK_STYLE_E BadBlockMgr::BB_QueryStyle() { return BBMARK_DEFAULT; }
int BadBlockMgr::BB_InitialHandleBBMark() { return 1; }
int BadBlockMgr::BB_MarkQueryPage(int, int, int&, u16*, u16*) { return 0; }
u16 BadBlockMgr::BB_MarkAnalyzePageResult(int, int, u16*) { return 0xFF00; }
int BadBlockMgr::BB_MarkGetNumPages(int) { return 0; }
int BadBlockMgr::BB_TableQueryPage(int, int&, int&) { return 0; }
bool BadBlockMgr::BB_TableAnalyzeResult(int, u16*[4]) { return false; }
int BadBlockMgr::BB_TableGetNumPages() { return 0; }
bool BadBlockMgr::BB_GetBadBlockInfo(u8*) { return false; }
int BadBlockMgr::GetPIValue(u32*, u32) { return 0; }
int BadBlockMgr::QueryExpOnChipECCState(int) { return 0; }
bool BadBlockMgr::NeedBBMStyleErase() { return false; }
u32 BadBlockMgr::ErrorBitsAllowedPerPage(int) { return 0xFFFFFFFFu; }
u32 BadBlockMgr::ErrorBitsAllowedPerSector(int block) { return ErrorBitsAllowedPerPage(block); }
u32 BadBlockMgr::TotallyErrorBitsAllowedInBlock(int) { return 0xFFFFFFFFu; }

// ---------------------------------------------------------------- the registry

int BadBlockMgr::AddBBScheme(BBQueryFunc query) {
  const int n = iNumBBQEntries;
  if (n >= kMaxBBSchemes) {
    dbgprintf("BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #%d\n", n);
    return -1;
  }
  BBQ_Ptrs[n] = query;
  iNumBBQEntries = n + 1;
  return n + 1;
}

bool BadBlockMgr::BBSchemeAnswer(BB_SUPPORT_QUERY_E what, void** out, const char* name,
                                 const char* file, u32 id, BBConstructFunc construct) {
  if (out == nullptr) return false;
  switch (what) {
    case BBQ_SCHEME_NAME: *out = const_cast<char*>(name); return true;
    case BBQ_UNIQUE_ID: *out = reinterpret_cast<void*>(static_cast<std::uintptr_t>(id)); return true;
    case BBQ_FILE_NAME: *out = const_cast<char*>(file); return true;
    case BBQ_CONSTRUCT: *out = reinterpret_cast<void*>(construct); return true;
  }
  return false;
}

int BadBlockMgr::GetAllBBSchemes() { return GetAllBBSchemes(&dbgwrite); }

int BadBlockMgr::GetAllBBSchemes(int (*print)(const char* text)) {
  constexpr std::size_t kTextSize = 2048;
  constexpr std::size_t kChunk = 1024;
  char text[kTextSize];
  std::size_t len = static_cast<std::size_t>(
      std::snprintf(text, kTextSize, "Registered Bad Blocking schemes are:\n"));
  for (int i = 0; i < iNumBBQEntries; ++i) {
    const BBQueryFunc q = BBQ_Ptrs[i];
    if (q == nullptr) ExcErrorMsg(ALG_ERR_ASSERT, __LINE__, kFile, "assert failed: fpQuery!=NULL");
    if (q == nullptr) continue;
    const char* name = nullptr;
    const char* file = nullptr;
    u32 id = 0;
    BBConstructFunc construct = nullptr;
    int n;
    if (QueryText(q, BBQ_SCHEME_NAME, &name) && QueryId(q, &id) &&
        QueryText(q, BBQ_FILE_NAME, &file) && QueryConstruct(q, &construct)) {
      n = std::snprintf(text + len, kTextSize - len, "    %-30s\tID=0x%2X  FileName=%-20s\n",
                        name != nullptr ? name : "", id, file != nullptr ? file : "");
    } else {
      n = std::snprintf(text + len, kTextSize - len, "Error querying BadBlocking Scheme\n");
    }
    if (n > 0) len = std::min(len + static_cast<std::size_t>(n), kTextSize - 1);
    if (len >= kChunk) {
      print(text);
      len = 0;
      text[0] = '\0';
    }
  }
  if (len > 0) print(text);
  return iNumBBQEntries;
}

BadBlockMgr* BadBlockMgr::Construct(BB_SCHEME_PARAMS* params, const char* parameter_name) {
  FlashProgAPI* api = params != nullptr ? params->prog_api_p : nullptr;
  char name[100];
  std::snprintf(name, sizeof name, "%s", parameter_name != nullptr ? parameter_name
                                                                   : m_spec_func_BB_type);
  char text[200];
  u32 value = 0;
  if (api == nullptr || api->SFValueGet(name, &value) == 0) {
    std::snprintf(text, sizeof text, "Missing parameter: %s", name);
    ErrorRaiseOn(api, ALG_ERR_GENERAL, __LINE__, kFile, text);
  }

  BBQueryFunc scheme = nullptr;
  for (int i = 0; i < iNumBBQEntries && scheme == nullptr; ++i) {
    u32 id = 0;
    if (BBQ_Ptrs[i] != nullptr && QueryId(BBQ_Ptrs[i], &id) && id == value) scheme = BBQ_Ptrs[i];
  }
  if (scheme == nullptr) {
    std::snprintf(text, sizeof text, "Unsupported %s ID=0x%2X", name, value);
    ErrorRaiseOn(api, ALG_ERR_GENERAL, __LINE__, kFile, text);
  }

  const char* display = nullptr;
  if (!QueryText(scheme, BBQ_SCHEME_NAME, &display) || display == nullptr)
    ErrorRaiseOn(api, ALG_ERR_GENERAL, __LINE__, kFile, "Error querying BadBlocking Scheme");
  std::string line = "Bad blocking scheme = ";
  line += display;
  api->EvtLogPost(line.c_str());

  BBConstructFunc construct = nullptr;
  if (!QueryConstruct(scheme, &construct) || construct == nullptr)
    ErrorRaiseOn(api, ALG_ERR_GENERAL, __LINE__, kFile, "Error constructing BadBlocking Scheme");
  return construct(params);
}

bool BadBlockMgr::GetBBSchemeCallBack(int id, BBQueryFunc* out) {
  if (out == nullptr) return false;
  *out = nullptr;
  for (int i = 0; i < iNumBBQEntries; ++i) {
    u32 entry = 0;
    if (BBQ_Ptrs[i] != nullptr && QueryId(BBQ_Ptrs[i], &entry) && entry == static_cast<u32>(id)) {
      *out = BBQ_Ptrs[i];
      return true;
    }
  }
  return false;
}

bool BadBlockMgr::BBSchemeGetName(BBQueryFunc query, const char** name) {
  if (name == nullptr) return false;
  *name = nullptr;
  if (query == nullptr) return false;
  const bool answer = QueryText(query, BBQ_SCHEME_NAME, name);
  return *name != nullptr && answer;
}

bool BadBlockMgr::BBSchemeContruct(BBQueryFunc query, BB_SCHEME_PARAMS* params,
                                   BadBlockMgr** out) {
  if (query == nullptr || out == nullptr) return false;
  BBConstructFunc construct = nullptr;
  if (!QueryConstruct(query, &construct) || construct == nullptr) return false;
  *out = construct(params);
  return true;
}
