// Table-scheme jobs on the simulated programmer: four sockets with their own factory bad blocks
// (this build's device, or its 16-bit form), the whole device as the image range, and paged
// windows over only the blocks a test names (the rest of the device is never selected by the
// partition schemes).
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "alg/devdef.h"
#include "alg/stdnand.h"
#include "bbm/BadBlockMgr.h"
#include "host/LM_Phapi.h"
#include "platform/debug.h"
#include "sim/Programmer.h"
#include "tests/support/AlgJob.h"
#include "tests/support/HostChecks.h"

namespace tabletest {

constexpr u32 kPages = kDevPagesPerBlock;
constexpr u32 kPageBytes = kDevPageBytes;
constexpr u32 kBlockBytes = kDevBlockBytes;

// Page p of logical block b: the block, the page and a pattern; spare bytes erased.
inline std::vector<u8> ImagePage(u32 b, u32 p) {
  std::vector<u8> page(kPageBytes, 0xFF);
  page[0] = static_cast<u8>(b);
  page[1] = static_cast<u8>(b >> 8);
  page[2] = static_cast<u8>(p);
  for (u32 k = 3; k < 2048; ++k) page[k] = static_cast<u8>(k * 5 + b * 11 + p * 3);
  return page;
}

class TableJob {
 public:
  using Contents = std::array<std::vector<sim::NandConfig::Page>, 4>;

  // width 16: the 16-bit device of the same page size (1024 + 32 bus words) in every socket;
  // blocks: a device of fewer blocks of the same size; fpga_version: the FPGA variant (0 = the
  // simulator's default); contents: each socket's starting pages (an earlier job's Dump);
  // mark_byte: the spare byte of the devices' factory marks.
  explicit TableJob(std::array<std::vector<u32>, 4> bad, u32 width = 8, u32 blocks = kDevBlocks,
                    u16 fpga_version = 0, Contents contents = {}, u32 mark_byte = 0)
      : bad_(std::move(bad)), width_(width), blocks_(blocks) {
    platform::DebugTake();
    sim::ProgrammerConfig pc;
    if (fpga_version != 0) {
      pc.fpga.version = fpga_version;
      pc.fpga.revision = 0;
    }
    for (int d = 0; d < 4; ++d) {
      pc.sockets[d].bad_blocks = bad_[d];
      pc.sockets[d].geometry.width = width_;
      pc.sockets[d].geometry.blocks = blocks_;
      pc.sockets[d].contents = std::move(contents[d]);
      pc.sockets[d].mark_byte = mark_byte;
    }
    prog_ = std::make_unique<sim::Programmer>(pc);
    for (int d = 0; d < 4; ++d)
      for (u32 b : bad_[d])
        if (b < blocks_)
          for (u32 p = 0; p < kPages; ++p)
            initial_bad_[{d, b, p}] = {dev(d).Page(b, p), dev(d).ProgramCount(b, p)};
    host().SetJobType(1);
  }
  ~TableJob() { algjob::Close(nand_, powered_); }
  TableJob(const TableJob&) = delete;
  TableJob& operator=(const TableJob&) = delete;

  sim::Programmer& prog() { return *prog_; }
  sim::Host& host() { return prog_->host(); }
  sim::NandDevice& dev(int dut) { return *prog_->nand(dut); }
  StdNand& nand() { return *nand_; }
  BadBlockMgr* mgr() { return nand_->m_bb_mgr_p; }

  // Builds the algorithm object, sets the job up and powers up.
  void Start() {
    parms_ = _parms;
    params_ = alg_params;
    params_.dev_blocks = blocks_;
    params_.range_blocks = blocks_;
    if (bad_max_ != 0) params_.blk_bad_max = bad_max_;
    DEVSECTORS* sects = _sects;
    if (width_ == 16) {
      // The sector table counts bus words.
      sects_.assign(std::begin(_sects), std::end(_sects));
      for (DEVSECTORS& s : sects_) {
        s.sect_first /= 2;
        s.sect_last /= 2;
      }
      sects = sects_.data();
      parms_.data_width = 16;
      params_.main_words = 2048 / 2;
      params_.spare_words = (kPageBytes - 2048) / 2;
    }
    nand_ = StdNand::CreateObj(&parms_, &_pins, sects, &params_, 0, 0, 0, 0, 0, false);
    ASSERT_NE(nand_, nullptr);
    algjob::PowerUp(*nand_, host());
    powered_ = true;
  }
  // The bad blocks a device may have (0: the build's value); before Start.
  void SetBadBlockMax(u32 n) { bad_max_ = n; }
  // Power-down and destruction of the algorithm object.
  void End() {
    algjob::End(nand_, powered_);
    powered_ = false;
  }

  // The image's pages (default ImagePage); the host's image then holds the whole device, so
  // blocks programmed ahead of the main run come from it.
  using PageFn = std::function<std::vector<u8>(u32 block, u32 page)>;
  void SetImage(PageFn fn) {
    image_ = std::move(fn);
    std::vector<u8> all(static_cast<size_t>(blocks_) * kBlockBytes);
    for (u32 b = 0; b < blocks_; ++b)
      for (u32 p = 0; p < kPages; ++p) {
        const std::vector<u8> page = image_(b, p);
        std::memcpy(&all[(static_cast<size_t>(b) * kPages + p) * kPageBytes], page.data(),
                    kPageBytes);
      }
    host().SetImage(std::move(all));
  }

  // The same pages for the windows of Run only; the host's image stays as it is.
  void SetPages(PageFn fn) { image_ = std::move(fn); }

  // Program (or verify) blocks beg .. beg + num - 1 in one window of the image.
  ALG_RESULT Run(u32 beg, u32 num, bool program) {
    return algjob::RunBlocks(*nand_, run_buf_, beg, num, kPages, kPageBytes, program, image_);
  }

  // Every programmed page of every socket, as the next job's starting contents.
  Contents Dump() {
    Contents out;
    for (int d = 0; d < 4; ++d)
      for (u32 b = 0; b < blocks_; ++b)
        for (u32 p = 0; p < kPages; ++p)
          if (dev(d).ProgramCount(b, p) != 0) out[d].push_back({b, p, dev(d).Page(b, p)});
    return out;
  }

  bool LogHas(const std::string& text) const { return hostcheck::LogHas(prog_->host(), text); }

  // The factory-bad blocks of a DUT hold what they held when the job was built.
  void ExpectBadBlocksUntouched(int d) {
    for (u32 b : bad_[d])
      for (u32 p = 0; b < blocks_ && p < kPages; ++p) {
        const auto& was = initial_bad_.at({d, b, p});
        if (dev(d).Page(b, p) != was.first || dev(d).ProgramCount(b, p) != was.second) {
          ADD_FAILURE() << "bad block " << b << " page " << p << " of DUT " << d << " changed";
          return;
        }
      }
  }

 private:
  std::array<std::vector<u32>, 4> bad_;
  u32 width_;
  u32 blocks_;
  std::unique_ptr<sim::Programmer> prog_;
  PageFn image_ = ImagePage;
  std::vector<DEVSECTORS> sects_;
  DEVPARMS parms_{};
  StdNandParamsPins params_{};
  StdNand* nand_ = nullptr;
  bool powered_ = false;
  u32 bad_max_ = 0;
  std::vector<u8> run_buf_;
  std::map<std::tuple<int, u32, u32>, std::pair<std::vector<u8>, u32>> initial_bad_;
};

}  // namespace tabletest
