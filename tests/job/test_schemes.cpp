/*
 * Registers three block-management schemes that share one class, TestScheme, and steer a job's
 * set-up and bad-block scan from a test. A test fills the shared configuration, picks a scheme by
 * ID, and the algorithm then constructs it through the registered query function. Many overrides
 * log their name and then pass the call to BBMgr_Skip or answer from the configuration. The
 * page-check and table passes collect bad blocks as DUT bits per block, which BB_GetBadBlockInfo
 * finally hands out. BB_InitialHandleBBMark must come before such a pass, since it clears what an
 * earlier one collected.
 */
#include "tests/job/test_schemes.h"

#include <cstdio>

#include "host/LM_Phapi.h"

namespace jobtest {

namespace {

// Most settings are read when a method is called, so a later change still takes effect. The style
// and the special marks are copied at construction and stay fixed for that manager.
SchemeConfig g_config;
std::vector<std::string> g_calls;

// Callers without numbers pass a format that has no conversions, and the two spare arguments are
// ignored. Text beyond 95 characters is cut off.
void Record(const char* fmt, unsigned a = 0, unsigned b = 0) {
  char text[96];
  std::snprintf(text, sizeof text, fmt, a, b);
  g_calls.emplace_back(text);
}

// Fixing the style as a template argument yields a plain function per style, whose address can be
// given to BBSchemeAnswer.
template <BB_MARK_STYLE_E Style>
BadBlockMgr* ConstructWith(BadBlockMgr::BB_SCHEME_PARAMS* p) {
  return new (BadBlockMgr::ALIGNED_BUF_PHAPI) TestScheme(p, Style);
}

BadBlockMgr* ConstructRecorder(BadBlockMgr::BB_SCHEME_PARAMS* p) {
  return new (BadBlockMgr::ALIGNED_BUF_PHAPI)
      TestScheme(p, static_cast<BB_MARK_STYLE_E>(g_config.style));
}

}  // namespace

SchemeConfig& Config() { return g_config; }
std::vector<std::string>& Calls() { return g_calls; }
void Reset() {
  g_config = SchemeConfig{};
  g_calls.clear();
}

TestScheme::TestScheme(BB_SCHEME_PARAMS* p, BB_MARK_STYLE_E style)
    : BBMgr_Skip(p->dev_blocks, p->img_blocks, p->pages_per_block, p->blk_bad_max, p->main_words,
                 p->spare_words, p->prog_api_p, p->data_width, p->die_avail_start,
                 p->die_data_start, p->die_avail_end, p->die_data_end, p->whole_avail_size, 0),
      style_(style),
      found_(p->dev_blocks, 0),
      special_(g_config.special) {
  // The list is handed out as a bare pointer without a length, so it must end in SPBBM_END. An
  // empty list stays empty, because HasSpecialBBmark reads that as having none.
  if (!special_.empty() && special_.back() != SPBBM_END) special_.push_back(SPBBM_END);
}

TestScheme::~TestScheme() = default;

void TestScheme::Initialize() {
  Record("Initialize");
  BBMgr_Skip::Initialize();
  u32 v = 0;
  // The value itself is not used; the lookup is there to fail when the host lacks the parameter.
  if (Config().required != nullptr) SFValueGetPrivate(Config().required, &v, __LINE__, __FILE__);
}
void TestScheme::NewImageDataNotify() { Record("NewImageDataNotify"); }
u32 TestScheme::GetBadBlockMarkOffset() {
  Record("GetBadBlockMarkOffset");
  if (Config().mark_offset != 0) return Config().mark_offset;
  return BBMgr_Skip::GetBadBlockMarkOffset();
}
BB_MARK_STYLE_E TestScheme::BB_QueryStyle() {
  Record("BB_QueryStyle");
  return style_;
}
int TestScheme::BB_InitialHandleBBMark() {
  Record("BB_InitialHandleBBMark");
  // Later steps just OR bits in, so without this reset bad blocks of the previous devices would
  // carry over.
  std::fill(found_.begin(), found_.end(), 0);
  table_seen_ = 0;
  return 1;
}
bool TestScheme::BBMDisturbBlankCheck() {
  Record("BBMDisturbBlankCheck");
  return false;
}
int TestScheme::GetNumBlocksPreProg() { return g_config.pre_prog; }
u32 TestScheme::GetPreProgBlock(u32 index, u32 phys[4]) {
  for (int i = 0; i < 4; ++i) phys[i] = index;
  return index;
}
int TestScheme::QueryExpOnChipECCState(int) { return g_config.on_chip_ecc; }
bool TestScheme::HasSpecialBBmark() { return !special_.empty(); }
u16* TestScheme::GetSpecialBBmark() { return special_.empty() ? nullptr : special_.data(); }

int TestScheme::GetBlocksToMarkBad(int count[4], u32* list[4], u8*, int* pages) {
  Record("GetBlocksToMarkBad");
  // With status 2 the counts and lists are left untouched.
  if (g_config.new_bad_status == 2) return 2;
  for (int d = 0; d < 4; ++d) {
    // Copied into the object so that the pointers given out stay valid until
    // CleanUpGetBlocksToMarkBad clears the lists.
    lists_[d] = g_config.new_bad[d];
    count[d] = static_cast<int>(lists_[d].size());
    list[d] = lists_[d].empty() ? nullptr : lists_[d].data();
  }
  *pages = 1;
  return g_config.new_bad_status;
}
void TestScheme::CleanUpGetBlocksToMarkBad(int count[4], u32* list[4]) {
  Record("CleanUpGetBlocksToMarkBad");
  for (int d = 0; d < 4; ++d) {
    count[d] = 0;
    list[d] = nullptr;
    lists_[d].clear();
  }
}
void TestScheme::NewDevicesNotify() {
  Record("NewDevicesNotify");
  BBMgr_Skip::NewDevicesNotify();
}
int TestScheme::ReportBadBlock(u16 dut_mask, u32 block) {
  Record("ReportBadBlock 0x%X %u", dut_mask, block);
  return BBMgr_Skip::ReportBadBlock(dut_mask, block);
}
int TestScheme::ReportBackBadBlock(u8* info) {
  Record("ReportBackBadBlock");
  return BBMgr_Skip::ReportBackBadBlock(info);
}
void TestScheme::PostBadBlockInfo() {
  Record("PostBadBlockInfo");
  BBMgr_Skip::PostBadBlockInfo();
}
bool TestScheme::BadBlocksReadNotify() {
  Record("BadBlocksReadNotify");
  return BBMgr_Skip::BadBlocksReadNotify();
}

// ---- page check: the scheme's own mark is one spare byte of one page ----

int TestScheme::BB_MarkGetNumPages(int) { return 1; }

int TestScheme::BB_MarkQueryPage(int, int, int& page, u16* expect, u16* mask) {
  page = g_config.check_page;
  const u32 words = m_page_size + m_spare_size;
  for (u32 k = 0; k < words; ++k) {
    expect[k] = 0xFFFF;
    mask[k] = 0xFFFF;  // not compared
  }
  // One word is compared, and of it the low byte, which must read 0xFF. Set mask bits exclude a
  // bit from the comparison.
  const u32 w = m_page_size + g_config.check_spare_byte;
  expect[w] = 0x00FF;
  mask[w] = 0xFF00;  // the low byte only
  return 0;
}

u16 TestScheme::BB_MarkAnalyzePageResult(int, int block, u16* result) {
  const u8 bad = static_cast<u8>(result[m_page_size + g_config.check_spare_byte] & 0xF);
  found_[static_cast<u32>(block)] |= bad;
  // Failed DUTs go in the high byte and bad ones in the low: check_fail_duts 2 with DUT 0 bad
  // gives 0x0201.
  return static_cast<u16>(g_config.check_fail_duts << 8 | bad);
}

// ---- table: pages of the last block ----

int TestScheme::BB_TableGetNumPages() { return g_config.table_pages; }

int TestScheme::BB_TableQueryPage(int index, int& block, int& page) {
  block = static_cast<int>(m_dev_blocks - 1);
  page = index;
  return 0;
}

bool TestScheme::BB_TableAnalyzeResult(int, u16* data[4]) {
  const u16 active = ActiveDUTMaskGet();
  for (int d = 0; d < 4; ++d) {
    if (((active >> d) & 1) == 0) continue;
    const u16* p = data[d];
    // A DUT without the magic bytes is skipped and its table_seen_ bit stays clear, which later
    // turns the verdict to false.
    if ((p[0] & 0xFF) != kTableMagic0 || (p[1] & 0xFF) != kTableMagic1) continue;
    const u32 n = p[2] & 0xFF;
    for (u32 k = 0; k < n; ++k) {
      // Each word carries one table byte. A count of 2 followed by 01 2C 00 05 gives blocks 300
      // and 5; numbers beyond the device are dropped.
      const u32 b = (p[3 + 2 * k] & 0xFF) << 8 | (p[4 + 2 * k] & 0xFF);
      if (b < found_.size()) found_[b] |= static_cast<u8>(1u << d);
    }
    table_seen_ |= static_cast<u8>(1u << d);
  }
  return true;
}

bool TestScheme::BB_GetBadBlockInfo(u8* info) {
  Record("BB_GetBadBlockInfo");
  bool answer;
  if (g_config.info_answer >= 0) {
    answer = g_config.info_answer != 0;
  } else if (style_ == BBMARK_TABLE) {
    const u16 active = ActiveDUTMaskGet();
    // Every active DUT needs a valid table: active 0x5 with 0x1 seen answers false, and info is
    // then not written.
    answer = (table_seen_ & active) == active;
  } else {
    answer = true;
  }
  if (answer)
    for (std::size_t b = 0; b < found_.size(); ++b) info[b] = found_[b];
  return answer;
}

}  // namespace jobtest

namespace {

template <u32 Id>
bool QueryTestScheme(BadBlockMgr::BB_SUPPORT_QUERY_E what, void** out) {
  switch (Id) {
    case jobtest::kRecorderId:
      return BadBlockMgr::BBSchemeAnswer(what, out, "Test recorder", "test_schemes", Id,
                                         &jobtest::ConstructRecorder);
    case jobtest::kPageCheckId:
      return BadBlockMgr::BBSchemeAnswer(what, out, "Test page check", "test_schemes", Id,
                                         &jobtest::ConstructWith<BBMARK_PAGECHECK>);
    default:
      return BadBlockMgr::BBSchemeAnswer(what, out, "Test table", "test_schemes", Id,
                                         &jobtest::ConstructWith<BBMARK_TABLE>);
  }
}

// The array exists for its initialisers, which register the schemes during static initialisation;
// its values are not read.
[[maybe_unused]] const int kRegistered[] = {
    BadBlockMgr::AddBBScheme(&QueryTestScheme<jobtest::kRecorderId>),
    BadBlockMgr::AddBBScheme(&QueryTestScheme<jobtest::kPageCheckId>),
    BadBlockMgr::AddBBScheme(&QueryTestScheme<jobtest::kTableId>),
};

}  // namespace
