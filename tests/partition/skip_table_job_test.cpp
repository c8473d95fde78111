// 0xB7 in whole jobs on the simulated programmer. Its table pages are laid out for 4096 + 128-byte
// pages of 128 pages per block: on this build's device (2048 + 64 bytes, 64 pages) the job's
// set-up refuses the scheme; on four sockets of that geometry a program and verify job leaves
// each device with its own table pages (block numbers, counts, free list, sector BCH) and the
// data on its good pairs.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "alg/devdef.h"
#include "alg/stdnand.h"
#include "host/LM_Phapi.h"
#include "platform/debug.h"
#include "sim/Programmer.h"
#include "tests/ops/OpsJob.h"
#include "tests/partition/SkipTableSupport.h"

namespace {

using skiptabletest::kPages;

TEST(SkipPartitionTableJob, RefusedOnThisBuildsDevice) {
  opstest::JobConfig jc;
  jc.scheme = skiptabletest::kScheme;
  opstest::Job job(jc);
  try {
    job.Start();
    ADD_FAILURE() << "set-up accepted the scheme";
  } catch (const HostError& e) {
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.File(), "BBMgr_Skip_Partition_Table");
    EXPECT_EQ(e.Text(), "Skip in Partitions with Table needs 4096 + 128-byte pages and 128 pages per block.");
  }
}

// Four sockets of 256 blocks of 128 pages of 4096 + 128 bytes, the algorithm object set up for
// that geometry, the image range cut to the blocks the test programs.
class LargePageJob {
 public:
  static constexpr u32 kBlocks = 256;
  static constexpr u32 kPageBytes = skiptabletest::kMain + skiptabletest::kSpare;

  LargePageJob(const std::array<std::vector<u32>, 4>& bad, u32 range_blocks) : range_(range_blocks) {
    platform::DebugTake();
    sim::ProgrammerConfig pc;
    for (int d = 0; d < 4; ++d) {
      pc.sockets[d].bad_blocks = bad[d];
      sim::NandGeometry& g = pc.sockets[d].geometry;
      g.blocks = kBlocks;
      g.pages_per_block = kPages;
      g.main_bytes = skiptabletest::kMain;
      g.spare_bytes = skiptabletest::kSpare;
    }
    prog_ = std::make_unique<sim::Programmer>(pc);
    host().SetJobType(1);
    host().SetValue("Bad block handling type", skiptabletest::kScheme);
    parms_ = _parms;
    params_ = alg_params;
    params_.dev_blocks = kBlocks;
    params_.range_blocks = range_blocks;
    params_.pages_per_block = kPages;
    params_.main_words = skiptabletest::kMain;
    params_.spare_words = skiptabletest::kSpare;
    image_.resize(static_cast<size_t>(range_blocks) * kPages * kPageBytes);
    for (u32 b = 0; b < range_blocks; ++b)
      for (u32 p = 0; p < kPages; ++p) {
        const std::vector<u8> page = ImagePage(b, p);
        std::copy(page.begin(), page.end(), image_.begin() + static_cast<std::ptrdiff_t>(Offset(b, p)));
      }
    host().SetImage(image_);
  }
  ~LargePageJob() {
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
  LargePageJob(const LargePageJob&) = delete;
  LargePageJob& operator=(const LargePageJob&) = delete;

  sim::Host& host() { return prog_->host(); }
  sim::NandDevice& dev(int dut) { return *prog_->nand(dut); }

  // Main area a pattern of block and page, the spare area's mark bytes erased.
  static std::vector<u8> ImagePage(u32 b, u32 p) {
    std::vector<u8> page(kPageBytes);
    for (u32 i = 0; i < kPageBytes; ++i) page[i] = static_cast<u8>(i * 13 + b * 7 + p * 3);
    page[skiptabletest::kMain] = page[skiptabletest::kMain + 1] = 0xFF;
    return page;
  }

  void Start() {
    nand_ = StdNand::CreateObj(&parms_, &_pins, _sects, &params_, 0, 0, 0, 0, 0, false);
    ASSERT_NE(nand_, nullptr);
    static_cast<HVAlgorithm*>(nand_)->ProgApiPtrSet(&host());
    nand_->Initialize();
    nand_->PowerUp();
  }
  // Program or verify the whole range in windows of `step` blocks.
  ALG_RESULT Run(bool program, u32 step = 4) {
    for (u32 beg = 0; beg < range_; beg += step) {
      const u32 num = std::min(step, range_ - beg);
      ImagePageInfo w{};
      w.beg_data_p = image_.data() + Offset(beg, 0);
      w.end_data_p = image_.data() + Offset(beg + num, 0) - 1;
      w.img_offset_lo = static_cast<u32>(Offset(beg, 0));
      w.beg_block = beg;
      w.num_blocks = num;
      w.sb_img_offset = ~0ull;
      const ALG_RESULT r = program ? nand_->Program(w) : nand_->Verify(w);
      if (r != ALG_RESULT_OK) return r;
    }
    return ALG_RESULT_OK;
  }

 private:
  static size_t Offset(u32 b, u32 p) { return (static_cast<size_t>(b) * kPages + p) * kPageBytes; }

  u32 range_;
  std::unique_ptr<sim::Programmer> prog_;
  DEVPARMS parms_{};
  StdNandParamsPins params_{};
  std::vector<u8> image_;
  StdNand* nand_ = nullptr;
};

TEST(SkipPartitionTableJob, EachDeviceCarriesItsOwnTablePages) {
  // Boot area 0-15, table partition from 16 (its table blocks 16-23), data from 24, a free pool
  // of 16 blocks at the device end.
  const skiptabletest::Layout l{LargePageJob::kBlocks, 16, 200, 24, 16};
  const std::array<std::vector<u32>, 4> bad = {{{}, {17, 250}, {4, 20, 21}, {18, 25, 40}}};
  constexpr u32 kRange = 26;
  LargePageJob job(bad, kRange);
  skiptabletest::SetLayout(job.host(), l);
  job.Start();
  ASSERT_EQ(job.Run(true), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(false), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());

  for (u32 d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const skiptabletest::Socket s = skiptabletest::Expect(l, bad[d], kRange);
    for (u32 b = 16; b < kRange; ++b)
      for (u32 p = 0; p < kPages; ++p) {
        const std::vector<u8> image = LargePageJob::ImagePage(b, p);
        const std::vector<u8> want =
            skiptabletest::IsTablePage(l, b, p) ? skiptabletest::TablePage(image, l, s, b, p) : image;
        ASSERT_EQ(job.dev(static_cast<int>(d)).Page(s.map[b], p), want) << "logical " << b << " page " << p;
      }
    // The boot area is not programmed.
    for (u32 b = 0; b < 16; ++b) {
      if (std::count(bad[d].begin(), bad[d].end(), b) == 0) {
        EXPECT_EQ(job.dev(static_cast<int>(d)).ProgramCount(b, 0), 0u) << b;
      }
    }
  }
  // DUT 1's last table page: its free pool lost the pair 250/251.
  const skiptabletest::Socket s1 = skiptabletest::Expect(l, bad[1], kRange);
  const std::vector<u8> last = job.dev(1).Page(s1.map[22], 86);
  EXPECT_EQ(last[2256], 6);
  EXPECT_EQ(last[3288], 4);  // lost: pairs 16/17 and 250/251
}

}  // namespace
