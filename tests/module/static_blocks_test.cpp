// The configuration block the loader reads and the identification block the host reads.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "host/lm_alg.h"

// Bounds of the blocks' sections, from the linker.
extern "C" const unsigned char __start_lmconf[];
extern "C" const unsigned char __stop_lmconf[];
extern "C" const unsigned char __start_algosig[];
extern "C" const unsigned char __stop_algosig[];

namespace {

const unsigned char* Bytes(const void* p) { return static_cast<const unsigned char*>(p); }

u32 BigEndianAt(const void* block, std::size_t offset) {
  const unsigned char* b = Bytes(block) + offset;
  return u32{b[0]} << 24 | u32{b[1]} << 16 | u32{b[2]} << 8 | u32{b[3]};
}

bool ZeroFrom(const void* block, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i)
    if (Bytes(block)[i] != 0) return false;
  return true;
}

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  for (std::size_t lf; (lf = text.find('\n', pos)) != std::string::npos; pos = lf + 1)
    lines.push_back(text.substr(pos, lf - pos));
  lines.push_back(text.substr(pos));
  return lines;
}

TEST(LmConfiguration, WordsAndNameAtTheirOffsets) {
  const void* c = &lm_configuration;
  EXPECT_EQ(BigEndianAt(c, 0), 0x2BAD4ADAu);
  EXPECT_EQ(BigEndianAt(c, 4), 4096u);
  EXPECT_EQ(BigEndianAt(c, 8), 270u);
  EXPECT_TRUE(ZeroFrom(c, 12, 20));
  EXPECT_EQ(BigEndianAt(c, 20), 0u);  // the image's origin, before the loader relocates it
  EXPECT_TRUE(ZeroFrom(c, 24, 36));
  EXPECT_EQ(std::memcmp(Bytes(c) + 36, "OSE load module", 15), 0);
  EXPECT_TRUE(ZeroFrom(c, 36 + 15, 68));
  EXPECT_EQ(offsetof(LmConfiguration, load_address), 20u);
  EXPECT_EQ(offsetof(LmConfiguration, format_name), 36u);
  EXPECT_EQ(offsetof(LmConfiguration, text), 68u);
}

TEST(LmConfiguration, TextLinesInOrderThenZeros) {
  const char* text = reinterpret_cast<const char*>(Bytes(&lm_configuration) + 68);
  const std::size_t len = strnlen(text, 4096);
  EXPECT_EQ(len, BigEndianAt(&lm_configuration, 8));
  EXPECT_TRUE(ZeroFrom(&lm_configuration, 68 + len, sizeof(LmConfiguration)));

  const std::string identity = LM_IDENTITY;
  EXPECT_EQ(identity.size(), 8u);
  const std::vector<std::string> expected = {
      "OSE_LM_IDENTITY=" + identity,
      "OSE_LM_STACK_SIZES=64,128,256,512,0x400,0x800,0x1000,0x2000",
      "OSE_LM_SIGNAL_SIZES=8,16,32,64,128,0x100,0x400,0x1000",
      "OSE_LM_POOL_SIZE=0x8000",
      "OSE_LM_SUPERVISOR_MODE=YES",
      "OSE_LM_MAIN_NAME=" + identity,
      "OSE_LM_MAIN_STACK_SIZE=0x1000",
      "OSE_LM_MAIN_PRIORITY=20",
      "",  // every line ends in LF
  };
  EXPECT_EQ(Split(std::string(text, len)), expected);
}

TEST(LmConfiguration, SectionOfItsOwn) {
  EXPECT_EQ(__start_lmconf, Bytes(&lm_configuration));
  EXPECT_EQ(__stop_lmconf - __start_lmconf, 4164);
}

TEST(AlgoSignature, TitleField) {
  const char* title = algo_signature.title;
  const std::size_t len = strnlen(title, 40);
  EXPECT_EQ(len, 30u);
  const std::string t(title, len);
  EXPECT_EQ(t.substr(t.size() - 9), "Algorithm");
  EXPECT_TRUE(ZeroFrom(&algo_signature, len, 40));
}

TEST(AlgoSignature, LinesInOrderWithoutFinalLineEnd) {
  const char* text = reinterpret_cast<const char*>(Bytes(&algo_signature) + 40);
  const std::size_t len = strnlen(text, 1000);
  ASSERT_LT(len, 1000u);
  EXPECT_TRUE(ZeroFrom(&algo_signature, 40 + len, sizeof(AlgoSignature)));

  const std::vector<std::string> lines = Split(std::string(text, len));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "OS=OSE 4.3.1");
  EXPECT_EQ(lines[1].rfind("Compiler=", 0), 0u);
  EXPECT_NE(lines[1].find(__VERSION__), std::string::npos) << lines[1];
  EXPECT_TRUE(std::regex_match(
      lines[2], std::regex("Builddate=(January|February|March|April|May|June|July|August|"
                           "September|October|November|December) [1-9][0-9]? [0-9]{4} "
                           "[0-2][0-9]:[0-5][0-9]:[0-5][0-9]")))
      << lines[2];
  EXPECT_EQ(lines[3], "Encryption=1");
  EXPECT_TRUE(std::regex_match(lines[4], std::regex("Signature=[0-9A-F]{44}"))) << lines[4];
}

TEST(AlgoSignature, SectionOfItsOwnPaddedWithZeros) {
  EXPECT_EQ(__start_algosig, Bytes(&algo_signature));
  EXPECT_EQ(__stop_algosig - __start_algosig, 1052);
  EXPECT_TRUE(ZeroFrom(__start_algosig, sizeof(AlgoSignature), 1052));
}

}  // namespace
