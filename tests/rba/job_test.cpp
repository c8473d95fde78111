// "RBALGE25" in whole jobs on the simulated programmer: refused on this build's device (1024
// blocks), and program and verify on four sockets whose devices have 2048 blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "alg/devdef.h"
#include "alg/stdnand.h"
#include "ecc/RBA_SpareECC.h"
#include "host/LM_Phapi.h"
#include "platform/debug.h"
#include "schemes/reserve_fs/BBMgr_RBA_LGE25.h"
#include "sim/Programmer.h"
#include "tests/ops/OpsJob.h"
#include "tests/rba/RbaSupport.h"

namespace {

TEST(RbaJob, ThisBuildsDeviceIsRefusedAtSetUp) {
  opstest::JobConfig jc;
  jc.scheme = rbatest::kLGE25;
  jc.range_blocks = 12;
  opstest::Job job(jc);
  const HostError e = rbatest::Raised([&] { job.Start(); });
  EXPECT_EQ(e.Code(), 553u);
  EXPECT_EQ(e.File(), "BBMgr_RBA_LGE25");
  EXPECT_EQ(e.Text(), "RBA area exceeds device size.");
  EXPECT_TRUE(job.LogHas("Bad blocking scheme = RBALGE25"));
  EXPECT_TRUE(job.LogHas("Device Total Blocks=1024, Reserved Area Blocks = 0"));
  EXPECT_TRUE(job.host().FlagSets().empty());
}

// The algorithm on devices of 2048 blocks of 32 pages of 2048 + 64 bytes.
constexpr u32 kBlocks = 2048;
constexpr u32 kPages = 32;
constexpr u32 kPageBytes = 2048 + 64;
constexpr u32 kBlockBytes = kPages * kPageBytes;

std::vector<u8> Page(u32 block, u32 page) {
  std::vector<u8> p = opstest::ImagePage(block, page);
  return p;
}

class BigJob {
 public:
  explicit BigJob(const std::array<std::vector<u32>, 4>& bad) {
    platform::DebugTake();
    sim::ProgrammerConfig pc;
    pc.fpga.version = 0xF116;
    pc.fpga.revision = 6;
    for (int d = 0; d < 4; ++d) {
      pc.sockets[d].geometry.blocks = kBlocks;
      pc.sockets[d].geometry.pages_per_block = kPages;
      pc.sockets[d].bad_blocks = bad[d];
    }
    prog_ = std::make_unique<sim::Programmer>(pc);
    for (int d = 0; d < 4; ++d)
      for (u32 b : bad[d]) marked_[d].push_back(dev(d).ProgramCount(b, 0));
    parms_ = _parms;
    params_ = alg_params;
    params_.dev_blocks = kBlocks;
    params_.range_blocks = kBlocks;
    params_.pages_per_block = kPages;
    host().SetJobType(1);
    host().SetValue("Bad block handling type", rbatest::kLGE25);
  }
  ~BigJob() {
    if (nand_ != nullptr) {
      try {
        nand_->PowerDown();
      } catch (...) {
      }
      HVAlgorithm::AlgorithmDestruct(nand_);
    }
    LM_Phapi::ModuleExit();
    platform::DebugTake();
  }
  sim::Host& host() { return prog_->host(); }
  sim::NandDevice& dev(int d) { return *prog_->nand(d); }
  // Page 0 programs of DUT d's i-th factory-bad block before the job (its mark).
  u32 Marked(int d, size_t i) const { return marked_[d][i]; }
  StdNand& nand() { return *nand_; }

  void Start() {
    nand_ = StdNand::CreateObj(&parms_, &_pins, _sects, &params_, 0, 0, 0, 0, 0, false);
    ASSERT_NE(nand_, nullptr);
    static_cast<HVAlgorithm*>(nand_)->ProgApiPtrSet(&host());
    nand_->Initialize();
    nand_->PowerUp();
  }

  // Program or verify the logical blocks beg .. beg + num - 1 from a window of their own.
  ALG_RESULT Run(u32 beg, u32 num, bool program) {
    buf_.assign(static_cast<size_t>(num) * kBlockBytes, 0xFF);
    for (u32 b = 0; b < num; ++b)
      for (u32 p = 0; p < kPages; ++p) {
        const std::vector<u8> page = Page(beg + b, p);
        std::copy(page.begin(), page.end(),
                  buf_.begin() + (static_cast<size_t>(b) * kPages + p) * kPageBytes);
      }
    ImagePageInfo w{};
    w.beg_data_p = buf_.data();
    w.end_data_p = buf_.data() + buf_.size() - 1;
    w.img_offset_lo = beg * kBlockBytes;
    w.beg_block = beg;
    w.num_blocks = num;
    w.sb_img_offset = ~0ull;
    return program ? nand_->Program(w) : nand_->Verify(w);
  }

 private:
  std::unique_ptr<sim::Programmer> prog_;
  DEVPARMS parms_{};
  StdNandParamsPins params_{};
  StdNand* nand_ = nullptr;
  std::vector<u8> buf_;
  std::array<std::vector<u32>, 4> marked_;
};

TEST(RbaJob, ProgramAndVerifyOnFourSocketsOf2048Blocks) {
  const std::array<std::vector<u32>, 4> bad = {{{5, 2047}, {1976, 3}, {}, {6, 1983, 2040}}};
  BigJob job(bad);
  job.Start();
  EXPECT_TRUE(job.host().FailReports().empty());
  // The first blocks of the image and the two table blocks.
  ASSERT_EQ(job.Run(0, 8, true), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(1976, 2, true), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(0, 8, false), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(1976, 2, false), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());

  // Where each logical block went on each socket.
  const std::array<std::vector<std::pair<u32, u32>>, 4> moved = {{
      {{5, 2046}, {1976, 1976}, {1977, 1983}},
      {{3, 2047}, {1976, 1977}, {1977, 1983}},
      {{1976, 1976}, {1977, 1983}},
      {{6, 2047}, {1976, 1976}, {1977, 1982}},
  }};
  const std::array<std::vector<u32>, 4> tables = {{
      {0x8192A5A7, 2, 2045, 5, 2046, 0, 0},
      {0x8192A5A7, 1, 2045, 3, 2047, 1976, 2046},
      {0x8192A5A7, 0, 2047},
      {0x8192A5A7, 1, 2045, 6, 2047, 1983, 2046, 0, 0},
  }};
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    for (u32 l = 0; l < 8; ++l) {
      u32 at = l;
      for (const auto& [from, to] : moved[d])
        if (from == l) at = to;
      for (u32 p = 0; p < kPages; p += 7) ASSERT_EQ(job.dev(d).Page(at, p), Page(l, p)) << l;
    }
    for (size_t i = 0; i < bad[d].size(); ++i)
      EXPECT_EQ(job.dev(d).ProgramCount(bad[d][i], 0), job.Marked(d, i)) << bad[d][i];
    u32 copies[2] = {1976, 1983};
    for (const auto& [from, to] : moved[d])
      if (from >= 1976) copies[from - 1976] = to;
    std::vector<u8> want = rbatest::BE32(tables[d]);
    want.resize(2048, 0x00);
    for (u32 c : copies) {
      const std::vector<u8> table = job.dev(d).Page(c, 0);
      EXPECT_EQ(rbatest::Slice(table, 0, 2048), want) << c;
      // Pages 1 .. 31: the fill page.
      const std::vector<u8> fill = job.dev(d).Page(c, 17);
      EXPECT_EQ(rbatest::Slice(fill, 0, 2048), std::vector<u8>(2048, 0x00));
      for (u32 s = 0; s < 4; ++s)
        EXPECT_EQ(rbatest::Slice(fill, 2048 + 16 * s + 9, 7), rbatest::kZeroSectorParity);
    }
    // The reserve holds only replacements; nothing behind the table copies in the table area.
    for (u32 b = 1976; b < kBlocks; ++b) {
      if (b == copies[0] || b == copies[1]) continue;
      if (std::find(bad[d].begin(), bad[d].end(), b) != bad[d].end()) continue;
      bool replacement = false;
      for (const auto& [from, to] : moved[d])
        if (to == b && from < 1976) replacement = true;
      if (!replacement) {
        EXPECT_EQ(job.dev(d).ProgramCount(b, 0), 0u) << b;
      }
    }
  }
}

}  // namespace
