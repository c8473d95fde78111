// A 16-bit device: marks kept in one byte of the spare word (chosen by the host's byte-swap
// option), whole-word marks under "BB: mark mask", and the small-page mark table rules.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "tests/job/job_fixture.h"

namespace jobtest {
namespace {

class WideBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset();
    std::copy(std::begin(default_BBmark_16bitsmallpage), std::end(default_BBmark_16bitsmallpage),
              saved_table_.begin());
    parms_ = _parms;
    parms_.data_width = 16;
    params_ = alg_params;
    params_.main_words = 1024;
    params_.spare_words = 32;
    for (auto& s : config_.sockets) s.geometry.width = 16;
  }
  void TearDown() override {
    if (nand_ != nullptr) HVAlgorithm::AlgorithmDestruct(static_cast<HVAlgorithm*>(nand_));
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0);
    if (prog_) {
      EXPECT_EQ(prog_->host().LiveBlocks(), 0u);
    }
    front_.reset();
    LM_Phapi::ModuleExit();
    prog_.reset();
    std::copy(saved_table_.begin(), saved_table_.end(), default_BBmark_16bitsmallpage);
    Reset();
  }

  // The object of this 16-bit geometry, connected to a programmer with 16-bit devices.
  void Start(bool use8BitMarks) {
    prog_ = std::make_unique<sim::Programmer>(config_);
    front_ = std::make_unique<HostFront>(prog_->host());
    host().SetValue("Bad block handling type", 1);
    nand_ = StdNand::CreateObj(&parms_, &_pins, _sects, &params_, nullptr, 0, 0, 0, 0, 0,
                               use8BitMarks);
    ASSERT_NE(nand_, nullptr);
    nand_->ProgApiPtrSet(front_.get());
  }
  sim::Host& host() { return prog_->host(); }

  std::set<u32> Bad(int dut) const {
    std::set<u32> out;
    for (u32 b = 0; b < kDevBlocks; ++b)
      if ((nand_->m_PrimaryBadBlockInfo_p[b] >> dut) & 1) out.insert(b);
    return out;
  }

  // Blocks 5, 6, 7 of DUT 1: spare word 0 marked in its high byte, its low byte, both.
  void MarkedWords() {
    config_.sockets[1].contents = {{5, 0, SparePage({0x00, 0xFF})},
                                   {6, 0, SparePage({0xFF, 0x00})},
                                   {7, 0, SparePage({0x00, 0x00})}};
  }

  DEVPARMS parms_{};
  StdNandParamsPins params_{};
  sim::ProgrammerConfig config_ = Config(kVariants[0]);
  std::unique_ptr<sim::Programmer> prog_;
  std::unique_ptr<HostFront> front_;
  StdNand* nand_ = nullptr;
  std::array<u16, kDefaultBBmarkEntries> saved_table_{};
};

TEST_F(WideBusTest, EightBitMarksFollowTheByteSwapOption) {
  MarkedWords();
  for (bool swap : {false, true}) {
    Start(true);
    host().SetHostOption(HOST_OPT_BYTE_SWAP, swap);
    nand_->Initialize();
    EXPECT_EQ(nand_->m_usDataMask, 0);
    nand_->PowerUp();
    EXPECT_EQ(Bad(1), swap ? std::set<u32>({6, 7}) : std::set<u32>({5, 7})) << swap;
    EXPECT_TRUE(host().FailReports().empty());

    // the image's marks: the same byte of the spare word
    std::vector<u8> page = SparePage({0x00, 0xFF});
    u8* data[4] = {page.data(), page.data(), page.data(), page.data()};
    bool failed = false;
    try {
      nand_->CheckImageBadBlkmark(1056, data, BadBlockMgr::DATA_MODE_COMMON, 3, 0, nullptr);
    } catch (const HostError& e) {
      failed = true;
      EXPECT_EQ(e.Text(),
                "m_DataWidth = 16, m_bUse8BitBadBlockMarking = 1, adjustedBBMarkOffset = 0, "
                "m_BadBlkmarkOffset = 0\n");
    }
    EXPECT_EQ(failed, !swap);
    nand_->PowerDown();
    HVAlgorithm::AlgorithmDestruct(static_cast<HVAlgorithm*>(nand_));
    nand_ = nullptr;
    front_.reset();
    LM_Phapi::ModuleExit();
    prog_.reset();
  }
}

TEST_F(WideBusTest, WholeWordMarksUnderTheMarkMask) {
  MarkedWords();
  for (bool masked : {false, true}) {
    Start(false);
    if (masked) host().SetValue("BB: mark mask", 0xFF00);
    nand_->Initialize();
    EXPECT_EQ(nand_->m_BBMarkCompMask, masked ? 0xFF00 : 0);
    nand_->PowerUp();
    EXPECT_EQ(Bad(1), masked ? std::set<u32>({6, 7}) : std::set<u32>({5, 6, 7})) << masked;
    nand_->PowerDown();
    HVAlgorithm::AlgorithmDestruct(static_cast<HVAlgorithm*>(nand_));
    nand_ = nullptr;
    front_.reset();
    LM_Phapi::ModuleExit();
    prog_.reset();
  }
}

TEST_F(WideBusTest, SmallPageMarkTableFollowsPositionAndMask) {
  params_.main_words = 256;
  params_.spare_words = 8;
  Start(false);
  host().SetValue("BB: mark position", 3);
  host().SetValue("BB: mark mask", 0x00FF);
  nand_->Initialize();
  for (int i = 0; i < 32; ++i)
    EXPECT_EQ(default_BBmark_16bitsmallpage[i], i == 3 ? 6 : 0) << i;
  EXPECT_EQ(default_BBmark_16bitsmallpage[32], 15);
  EXPECT_EQ(nand_->m_BadBlkmarkOffset, 3u);
  EXPECT_EQ(nand_->m_BBMarkCompMask, 0x00FF);
}

}  // namespace
}  // namespace jobtest
