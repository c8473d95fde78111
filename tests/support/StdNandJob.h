// Whole jobs of the algorithm (StdNand) on four simulated sockets whose devices have another
// geometry than this build's device: blocks and pages per block of the job's own, 2048 + 64 byte
// pages, the accelerated FPGA.
//
//   stdnandtest::BigJob job({.scheme = 0x113, .blocks = 2048}, bad);
//   job.Start();                      // Initialize and PowerUp
//   job.Run(0, 8, true);              // program logical blocks 0 .. 7 from a window of their own
//
// A window's pages are the host's image (SetImage before Start) where it reaches, else the
// pattern of opstest::ImagePage.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "alg/devdef.h"
#include "alg/stdnand.h"
#include "platform/debug.h"
#include "sim/Programmer.h"
#include "tests/ops/OpsJob.h"
#include "tests/support/AlgJob.h"

namespace stdnandtest {

struct BigConfig {
  u32 scheme = 0;
  u32 blocks = 2048;
  u32 pages = 32;
};

constexpr u32 kPageBytes = 2048 + 64;

class BigJob {
 public:
  BigJob(const BigConfig& c, const std::array<std::vector<u32>, 4>& bad) : c_(c) {
    platform::DebugTake();
    sim::ProgrammerConfig pc;
    pc.fpga.version = 0xF116;
    pc.fpga.revision = 6;
    for (int d = 0; d < 4; ++d) {
      pc.sockets[d].geometry.blocks = c.blocks;
      pc.sockets[d].geometry.pages_per_block = c.pages;
      pc.sockets[d].bad_blocks = bad[d];
    }
    prog_ = std::make_unique<sim::Programmer>(pc);
    for (int d = 0; d < 4; ++d)
      for (u32 b : bad[d]) marked_[d].push_back(dev(d).ProgramCount(b, 0));
    parms_ = _parms;
    params_ = alg_params;
    params_.dev_blocks = c.blocks;
    params_.range_blocks = c.blocks;
    params_.pages_per_block = c.pages;
    host().SetJobType(1);
    host().SetValue("Bad block handling type", c.scheme);
  }
  ~BigJob() { algjob::Close(nand_); }
  BigJob(const BigJob&) = delete;
  BigJob& operator=(const BigJob&) = delete;

  sim::Host& host() { return prog_->host(); }
  sim::NandDevice& dev(int d) { return *prog_->nand(d); }
  // Page 0 programs of DUT d's i-th factory-bad block before the job (its mark).
  u32 Marked(int d, size_t i) const { return marked_[d][i]; }
  StdNand& nand() { return *nand_; }
  u32 BlockBytes() const { return c_.pages * kPageBytes; }

  // A logical page as the windows hand it.
  std::vector<u8> Page(u32 block, u32 page) {
    const std::vector<u8>& image = host().Image();
    const u64 at = (u64{block} * c_.pages + page) * kPageBytes;
    if (at + kPageBytes <= image.size())
      return std::vector<u8>(image.begin() + static_cast<std::ptrdiff_t>(at),
                             image.begin() + static_cast<std::ptrdiff_t>(at + kPageBytes));
    return opstest::ImagePage(block, page);
  }

  void Start() {
    nand_ = StdNand::CreateObj(&parms_, &_pins, _sects, &params_, 0, 0, 0, 0, 0, false);
    ASSERT_NE(nand_, nullptr);
    algjob::PowerUp(*nand_, host());
  }

  // Program or verify the logical blocks beg .. beg + num - 1 from a window of their own.
  ALG_RESULT Run(u32 beg, u32 num, bool program) {
    return algjob::RunBlocks(*nand_, buf_, beg, num, c_.pages, kPageBytes, program,
                             [this](u32 b, u32 p) { return Page(b, p); });
  }

 private:
  BigConfig c_;
  std::unique_ptr<sim::Programmer> prog_;
  DEVPARMS parms_{};
  StdNandParamsPins params_{};
  StdNand* nand_ = nullptr;
  std::vector<u8> buf_;
  std::array<std::vector<u32>, 4> marked_;
};

}  // namespace stdnandtest
