// The check of the image's own bad-block marks on the pages about to be programmed.
#include <gtest/gtest.h>

#include "tests/job/job_fixture.h"

namespace jobtest {
namespace {

using Mode = BadBlockMgr::DATA_MODE_E;

class ImageMarkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset();
    job = std::make_unique<Job>(Config(kVariants[0]));
    ASSERT_TRUE(job->ok());
    job->Initialize();
    n = job->nand();
  }
  void TearDown() override {
    job.reset();
    Reset();
  }

  // Runs the check on one page given as spare bytes; returns the error text, empty when it passed.
  std::string Check(const std::vector<u8>& spare, Mode mode, u16* table, int dut = 3,
                    u32 words = kDevPageBytes) {
    std::vector<u8> page = SparePage(spare);
    std::vector<u8> good = SparePage({});
    u8* data[4] = {good.data(), good.data(), good.data(), good.data()};
    data[dut] = page.data();
    try {
      n->CheckImageBadBlkmark(words, data, mode, 12, 1, table);
    } catch (const HostError& e) {
      return e.Text();
    }
    return "";
  }

  std::unique_ptr<Job> job;
  StdNand* n = nullptr;
};

TEST_F(ImageMarkTest, MarkByteAtTheMarkOffset) {
  EXPECT_EQ(Check({0xFF}, Mode::DATA_MODE_COMMON, nullptr), "");
  EXPECT_EQ(Check({0xFF, 0x00}, Mode::DATA_MODE_COMMON, nullptr), "");
  EXPECT_EQ(Check({0x00}, Mode::DATA_MODE_COMMON, nullptr),
            "m_DataWidth = 8, m_bUse8BitBadBlockMarking = 0, adjustedBBMarkOffset = 0, "
            "m_BadBlkmarkOffset = 0\n");
  EXPECT_TRUE(job->Logged("Datafile has invalid bad block mark: blk=12, page=1"));
  // common mode looks at data[3] alone
  EXPECT_EQ(Check({0x00}, Mode::DATA_MODE_COMMON, nullptr, 0), "");
  EXPECT_NE(Check({0x00}, Mode::DATA_MODE_PER_DUT, nullptr, 0), "");
}

TEST_F(ImageMarkTest, OnlyPagesThatReachTheSpareAreaAndOnlyBeforeAProgramRanThrough) {
  EXPECT_EQ(Check({0x00}, Mode::DATA_MODE_COMMON, nullptr, 3, 2048), "");
  n->m_bProgramDone = true;
  EXPECT_EQ(Check({0x00}, Mode::DATA_MODE_COMMON, nullptr), "");
}

TEST_F(ImageMarkTest, SpecialMarkTables) {
  struct Case {
    std::vector<u16> table;
    std::vector<u8> spare;
    bool fails;
    const char* text;
  };
  const Case cases[] = {
      // all-of: passes at the first erased position
      {{0, 3, 0, 3, 15}, {0xFF, 0x00, 0xFF, 0xFF}, false, nullptr},
      {{0, 3, 0, 3, 15}, {0xFF, 0x00, 0xFF, 0x00}, true,
       "Datafile has invalid bad block mark: blk=12, page=1 BBmark != NULL i =  4\n"},
      // any-of: fails at the first marked position
      {{4, 0, 4, 15}, {0xFF, 0x00, 0x01}, true,
       "Datafile has invalid bad block mark: blk=12, page=1 BBmark != NULL i =  2\n"},
      {{4, 0, 4, 15}, {0xFF, 0x00, 0xFF}, false, nullptr},
      // no compared position at all
      {{0, 0, 15}, {0xFF}, true,
       "Datafile has invalid bad block mark: blk=12, page=1 BBmark != NULL i =  2\n"},
  };
  for (const Case& c : cases) {
    std::vector<u16> table = c.table;
    const std::string text = Check(c.spare, Mode::DATA_MODE_COMMON, table.data());
    if (c.fails) {
      EXPECT_EQ(text, c.text);
    } else {
      EXPECT_EQ(text, "");
    }
  }
  std::vector<u16> table = {6, 15};
  EXPECT_EQ(Check({0x7F}, Mode::DATA_MODE_PER_DUT, table.data(), 1),
            "Datafile has invalid bad block mark: blk=12, page=1 skt=3 BBmark != NULL i =  0\n");
}

}  // namespace
}  // namespace jobtest
