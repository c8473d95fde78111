// Helpers of the "MP BBT with 12BitECC" tests: the partition parameters, the table page a
// socket should carry, and whole jobs on four sockets of 2048 + 128-byte pages.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "alg/devdef.h"
#include "alg/stdnand.h"
#include "ecc/BCHEncoder.h"
#include "host/LM_Phapi.h"
#include "platform/ProgAPI.h"
#include "platform/debug.h"
#include "sim/Programmer.h"
#include "support/AlgJob.h"
#include "support/HostChecks.h"

namespace mpbbttest {

constexpr u32 kScheme = 0x12E;
constexpr u32 kMain = 2048;
constexpr u32 kSpare = 128;
constexpr u32 kPageBytes = kMain + kSpare;

struct Part {
  u32 attribute, start, end, length;
};

// Partitions 2, 3 and 4 of a five-partition layout: 0..2 (the table blocks), the skip area up
// to block 40 (30 blocks of data from block 3) and the replaced area 40..top of the data blocks
// (10 blocks of data).
inline std::vector<Part> Layout(u32 top) { return {{0, 0, 3, 3}, {1, 3, 40, 30}, {2, 40, top, 10}}; }

// "MP BBT Totoal Partition:" = n; parts are partitions 2, 3, ...
inline void SetLayout(sim::Host& host, u32 n, const std::vector<Part>& parts) {
  host.SetValue("MP BBT Totoal Partition:", n);
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string p = "MP BBT Partition " + std::to_string(i + 2) + " ";
    host.SetValue(p + "Attribute", parts[i].attribute);
    host.SetValue(p + "Start", parts[i].start);
    host.SetValue(p + "End", parts[i].end);
    host.SetValue(p + "Length", parts[i].length);
  }
}

inline const ecc::BCHEncoder& Code() {
  static const ecc::BCHEncoder code(0x201B, 12, ecc::BitOrder::MsbFirst);
  return code;
}

// The table page: entries (bad block -> replacement) first, then the free pool blocks, in four
// chunks of 512 data, 6 free bytes (BB BB in chunk 0) and the parity of the 518 bytes.
inline std::vector<u8> TablePage(const std::vector<std::pair<u32, u32>>& used,
                                 const std::vector<u32>& free) {
  std::vector<u8> table(kMain, 0xFF);
  size_t at = 0;
  auto put = [&](u32 w0, u32 w1, u32 w2, u32 w3) {
    for (u32 w : {w0, w1, w2, w3}) {
      table[at++] = static_cast<u8>(w);
      table[at++] = static_cast<u8>(w >> 8);
    }
  };
  for (auto [bad, rep] : used) put(0, bad, 0, rep);
  for (u32 b : free) put(0xEEEE, 0xFFFE, 0, b);
  std::vector<u8> page(kPageBytes, 0xFF);
  for (u32 s = 0; s < 4; ++s) std::memcpy(&page[538 * s], &table[512 * s], 512);
  page[512] = page[513] = 0xBB;
  for (u32 s = 0; s < 4; ++s) Code().Encode(&page[538 * s], 518, &page[538 * s + 518]);
  return page;
}

// The pool of a device: the pool-size highest good blocks from the top down.
inline std::vector<u32> Pool(u32 blocks, const std::vector<u32>& bad) {
  const u32 size = blocks * 5 / 100;
  std::vector<u32> out;
  for (u32 b = blocks; b-- > 0 && out.size() < size;)
    if (std::find(bad.begin(), bad.end(), b) == bad.end()) out.push_back(b);
  return out;
}

using hostcheck::Raised;

// Page p of logical block b: the block, the page and a pattern; the spare area erased but for
// a tag behind the mark bytes.
inline std::vector<u8> ImagePage(u32 b, u32 p) {
  std::vector<u8> page(kPageBytes, 0xFF);
  page[0] = static_cast<u8>(b);
  page[1] = static_cast<u8>(b >> 8);
  page[2] = static_cast<u8>(p);
  for (u32 k = 3; k < kMain; ++k) page[k] = static_cast<u8>(k * 5 + b * 11 + p * 3);
  for (u32 k = kMain + 4; k < kMain + 12; ++k) page[k] = static_cast<u8>(b + k);
  return page;
}

// The algorithm built for devices of `blocks` blocks of 64 pages of 2048 + 128 bytes (x8), four
// such devices in the sockets.
class Job {
 public:
  Job(u32 blocks, const std::array<std::vector<u32>, 4>& bad,
      const std::array<std::vector<sim::NandConfig::Page>, 4>& contents = {})
      : blocks_(blocks) {
    platform::DebugTake();
    rec_.spare_bytes = kSpare;
    rec_.blocks = blocks;
    DeviceDefine(rec_);
    sim::ProgrammerConfig pc;
    pc.fpga.version = 0xF116;
    pc.fpga.revision = 6;
    for (int d = 0; d < 4; ++d) {
      sim::NandGeometry& g = pc.sockets[d].geometry;
      g.blocks = blocks;
      g.spare_bytes = kSpare;
      g.col_cycles = rec_.ColCycles();
      g.row_cycles = rec_.RowCycles();
      pc.sockets[d].bad_blocks = bad[d];
      pc.sockets[d].contents = contents[d];
    }
    prog_ = std::make_unique<sim::Programmer>(pc);
    host().SetJobType(1);
    host().SetValue("Bad block handling type", kScheme);
  }
  ~Job() {
    algjob::Close(nand_);
    DeviceDefine(DeviceRecord{});
  }
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  sim::Host& host() { return prog_->host(); }
  sim::NandDevice& dev(int d) { return *prog_->nand(d); }
  BadBlockMgr* mgr() { return nand_->m_bb_mgr_p; }
  u32 Pages() const { return rec_.pages_per_block; }

  void Start() {
    parms_ = _parms;
    params_ = alg_params;
    nand_ = StdNand::CreateObj(&parms_, &_pins, DeviceSectors(), &params_, 0, 0, 0, 0, 0, false);
    ASSERT_NE(nand_, nullptr);
    algjob::PowerUp(*nand_, host());
  }

  // Program or verify logical blocks beg .. beg + num - 1 from a window of their own.
  ALG_RESULT Run(u32 beg, u32 num, bool program) {
    return algjob::RunBlocks(*nand_, buf_, beg, num, Pages(), kPageBytes, program, ImagePage);
  }

  bool LogHas(const std::string& text) const { return hostcheck::LogHas(prog_->host(), text); }

 private:
  u32 blocks_;
  DeviceRecord rec_;
  std::unique_ptr<sim::Programmer> prog_;
  DEVPARMS parms_{};
  StdNandParamsPins params_{};
  StdNand* nand_ = nullptr;
  std::vector<u8> buf_;
};

}  // namespace mpbbttest
