// The module's entry and its two static blocks.
#include <bit>
#include <cstddef>

#include "host/lm_alg.h"

namespace {

// ---------------------------------------------------------------- configuration block

constexpr u32 BigEndianWord(u32 v) {
  if constexpr (std::endian::native == std::endian::big) return v;
  return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

constexpr char kLmText[] =
    "OSE_LM_IDENTITY=" LM_IDENTITY "\n"
    "OSE_LM_STACK_SIZES=64,128,256,512,0x400,0x800,0x1000,0x2000\n"
    "OSE_LM_SIGNAL_SIZES=8,16,32,64,128,0x100,0x400,0x1000\n"
    "OSE_LM_POOL_SIZE=0x8000\n"
    "OSE_LM_SUPERVISOR_MODE=YES\n"
    "OSE_LM_MAIN_NAME=" LM_IDENTITY "\n"
    "OSE_LM_MAIN_STACK_SIZE=0x1000\n"
    "OSE_LM_MAIN_PRIORITY=20\n";
constexpr char kLmFormatName[] = "OSE load module";

static_assert(sizeof(LM_IDENTITY) - 1 == 8, "the catalogue identity has 8 characters");
static_assert(sizeof(kLmText) <= sizeof(LmConfiguration::text));

constexpr LmConfiguration MakeLmConfiguration() {
  LmConfiguration c{};
  c.magic = BigEndianWord(LM_CONFIG_MAGIC);
  c.text_area_size = BigEndianWord(sizeof c.text);
  c.text_length = BigEndianWord(sizeof kLmText - 1);
  // A relocatable image holds its origin here; the loader adds the load address.
  c.load_address = 0;
  for (std::size_t i = 0; i + 1 < sizeof kLmFormatName; ++i) c.format_name[i] = kLmFormatName[i];
  for (std::size_t i = 0; i + 1 < sizeof kLmText; ++i) c.text[i] = kLmText[i];
  return c;
}

// ---------------------------------------------------------------- identification block

constexpr char kTitle[] = "NandAlg Project NAND Algorithm";
static_assert(sizeof(kTitle) - 1 == 30);

#if defined(__clang__)
#define LM_TOOLCHAIN __VERSION__
#else
#define LM_TOOLCHAIN "GCC " __VERSION__
#endif

constexpr char kBuildDate[] = __DATE__;  // "Mmm dd yyyy", day padded with a space
constexpr char kBuildTime[] = __TIME__;  // "hh:mm:ss"

// Appends to a fixed text, never past its end.
struct TextOut {
  char* p;
  std::size_t cap;
  std::size_t n = 0;
  constexpr void Put(char c) {
    if (n < cap) p[n++] = c;
  }
  constexpr void Put(const char* s) {
    while (*s != '\0') Put(*s++);
  }
};

// "June 11 2015 02:04:16" from the compiler's date and time.
constexpr void PutBuildDate(TextOut& out) {
  constexpr const char* kMonths[12][2] = {
      {"Jan", "January"}, {"Feb", "February"}, {"Mar", "March"},     {"Apr", "April"},
      {"May", "May"},     {"Jun", "June"},     {"Jul", "July"},      {"Aug", "August"},
      {"Sep", "September"}, {"Oct", "October"}, {"Nov", "November"}, {"Dec", "December"}};
  for (const auto& m : kMonths) {
    if (m[0][0] == kBuildDate[0] && m[0][1] == kBuildDate[1] && m[0][2] == kBuildDate[2]) {
      out.Put(m[1]);
      break;
    }
  }
  out.Put(' ');
  if (kBuildDate[4] != ' ') out.Put(kBuildDate[4]);
  out.Put(kBuildDate[5]);
  out.Put(' ');
  for (int i = 7; i < 11; ++i) out.Put(kBuildDate[i]);
  out.Put(' ');
  out.Put(kBuildTime);
}

// 44 uppercase hex digits identifying this build: FNV-1a over what the block says about it.
constexpr void PutSignature(TextOut& out, const char* text, std::size_t len) {
  constexpr char kHex[] = "0123456789ABCDEF";
  int digits = 0;
  for (u64 round = 0; digits < 44; ++round) {
    u64 h = 0xCBF29CE484222325ull ^ (round * 0x9E3779B97F4A7C15ull);
    for (const char* s = kTitle; *s != '\0'; ++s) h = (h ^ static_cast<u8>(*s)) * 0x100000001B3ull;
    for (std::size_t i = 0; i < len; ++i) h = (h ^ static_cast<u8>(text[i])) * 0x100000001B3ull;
    for (int shift = 60; shift >= 0 && digits < 44; shift -= 4, ++digits)
      out.Put(kHex[(h >> shift) & 0xF]);
  }
}

constexpr AlgoSignature MakeAlgoSignature() {
  AlgoSignature s{};
  for (std::size_t i = 0; i + 1 < sizeof kTitle; ++i) s.title[i] = kTitle[i];
  TextOut out{s.text, sizeof s.text};
  out.Put("OS=OSE 4.3.1\n");
  out.Put("Compiler=" LM_TOOLCHAIN "\n");
  out.Put("Builddate=");
  PutBuildDate(out);
  out.Put("\nEncryption=1\n");
  const std::size_t signed_len = out.n;
  out.Put("Signature=");
  PutSignature(out, s.text, signed_len);
  return s;
}

constexpr AlgoSignature kAlgoSignature = MakeAlgoSignature();
// The text ends in zeros: nothing was cut.
static_assert(kAlgoSignature.text[sizeof kAlgoSignature.text - 1] == '\0');

}  // namespace

__attribute__((section("lmconf"), used)) constinit const LmConfiguration lm_configuration =
    MakeLmConfiguration();

// The section holds the block and then its padding, in this order.
__attribute__((section("algosig"), used, no_reorder)) constinit const AlgoSignature
    algo_signature = kAlgoSignature;
__attribute__((section("algosig"), used, no_reorder)) constinit const u8
    algo_signature_pad[kAlgoSignatureSectionBytes - sizeof(AlgoSignature)] = {};

void lm_alg_main() {
  LmAlgInit();
  stop_dbg(current_process(), "file_info_unavailable", 0);
}
