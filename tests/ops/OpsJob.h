// A job on the simulated programmer for the device operations: four sockets with their own
// factory bad blocks, the algorithm object built from this build's tables (image range cut down
// so that whole jobs stay short), set-up and power-up, paged windows over the host's image, and a
// test scheme whose answers the tests choose.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "alg/devdef.h"
#include "alg/stdnand.h"
#include "bbm/BBMgr_Skip.h"
#include "bbm/BadBlockMgr.h"
#include "host/LM_Phapi.h"
#include "platform/debug.h"
#include "sim/BoardMap.h"
#include "sim/Programmer.h"
#include "tests/support/AlgJob.h"

namespace opstest {

constexpr u32 kPages = kDevPagesPerBlock;
constexpr u32 kPageBytes = kDevPageBytes;
constexpr u32 kMainBytes = 2048;
constexpr u32 kBlockBytes = kDevBlockBytes;

// "Bad block handling type" of the test scheme.
constexpr u32 kOpsSchemeId = 0xFEED;

// What the test scheme answers; reset by each job.
struct OpsSchemeConfig {
  // PageDataGet: 0 the image page for all DUTs, 1 one page per DUT (the image page with its main
  // area XORed with PerDutKey(dut)).
  int data_mode = 0;
  // Per-DUT mode: DUTs whose page is left out, per (logical block, page); all four = no page.
  std::map<std::pair<u32, u32>, u8> null_duts;
  // Logical blocks placed by the test instead of the skip walk.
  std::map<u32, std::array<u32, 4>> remap;
  // Logical blocks that have no physical block on these DUTs (0xFFFFFFFF).
  std::map<u32, u8> no_block;
  u32 block_budget = 0xFFFFFFFF;  // TotallyErrorBitsAllowedInBlock
  u32 page_allowance = 0xFFFFFFFF;  // ErrorBitsAllowedPerPage
  bool bbm_erase = false;           // NeedBBMStyleErase
  int fill_zeros = 0;               // FillBadBlocksWithZeros
  int erase_before_fill = 0;        // EraseBadBlockBeforeFillWithZeros
  u8 on_chip_ecc = 0;               // QueryExpOnChipECCState (every block)
  // GetBlocksToMarkBad: status 0 with these blocks per DUT and this many mark pages.
  bool new_bad = false;
  std::array<std::vector<u32>, 4> new_bad_blocks;
  int new_bad_pages = 0;
  u8 new_bad_fill = 0xFF;
  // Blocks programmed and verified before the image (logical block, physical block per DUT).
  std::vector<std::pair<u32, std::array<u32, 4>>> pre_prog;
  // BBMDisturbBlankCheck and the DUTs that take part in a block's blank check.
  bool disturb = false;
  std::map<u32, u8> disturb_duts;
  // Logical blocks translated (BlockNumTranslate calls in range).
  std::vector<u32> translated;
};

inline OpsSchemeConfig& SchemeConfig() {
  static OpsSchemeConfig config;
  return config;
}

inline u8 PerDutKey(int dut) { return static_cast<u8>(0x11 * (dut + 1)); }

class OpsScheme : public BBMgr_Skip {
 public:
  using BBMgr_Skip::BBMgr_Skip;
  using BBMgr_Skip::BlockNumTranslate;

  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) {
    return new (ALIGNED_BUF_PHAPI)
        OpsScheme(p->dev_blocks, p->img_blocks, p->pages_per_block, p->blk_bad_max,
                  p->main_words, p->spare_words, p->prog_api_p, p->data_width,
                  p->die_avail_start, p->die_data_start, p->die_avail_end, p->die_data_end,
                  p->whole_avail_size, 0);
  }

  void BlockNumTranslate(u32 logical, u32 phys[4]) override {
    SchemeConfig().translated.push_back(logical);
    BBMgr_Skip::BlockNumTranslate(logical, phys);
    auto placed = SchemeConfig().remap.find(logical);
    if (placed != SchemeConfig().remap.end())
      for (int d = 0; d < 4; ++d) phys[d] = placed->second[d];
    auto it = SchemeConfig().no_block.find(logical);
    if (it != SchemeConfig().no_block.end())
      for (int d = 0; d < 4; ++d)
        if (it->second & (1u << d)) phys[d] = 0xFFFFFFFF;
  }

  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override {
    const OpsSchemeConfig& c = SchemeConfig();
    if (c.disturb && window.sb_img_offset == ~0ull && window.num_blocks == 1 &&
        window.beg_block == block && page == 0 && c.data_mode == 0) {
      // the blank-check window
      mode = DATA_MODE_PER_DUT;
      auto it = c.disturb_duts.find(block);
      const u8 duts = it == c.disturb_duts.end() ? 0xF : it->second;
      for (int d = 0; d < 4; ++d) data[d] = (duts & (1u << d)) ? window.beg_data_p : nullptr;
      return;
    }
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (c.data_mode != 1) return;
    mode = DATA_MODE_PER_DUT;
    auto it = c.null_duts.find({block, page});
    const u8 nulls = it == c.null_duts.end() ? 0 : it->second;
    const u8* src = data[0];
    for (int d = 0; d < 4; ++d) {
      if (nulls & (1u << d)) {
        data[d] = nullptr;
        continue;
      }
      buf_[d].assign(src, src + m_page_sz_bytes);
      for (u32 k = 0; k < kMainBytes; ++k) buf_[d][k] ^= PerDutKey(d);
      data[d] = buf_[d].data();
    }
  }

  u32 TotallyErrorBitsAllowedInBlock(int) override { return SchemeConfig().block_budget; }
  u32 ErrorBitsAllowedPerPage(int) override { return SchemeConfig().page_allowance; }
  bool NeedBBMStyleErase() override { return SchemeConfig().bbm_erase; }
  int FillBadBlocksWithZeros() override { return SchemeConfig().fill_zeros; }
  int EraseBadBlockBeforeFillWithZeros() override { return SchemeConfig().erase_before_fill; }
  int QueryExpOnChipECCState(int) override { return SchemeConfig().on_chip_ecc; }
  bool BBMDisturbBlankCheck() override { return SchemeConfig().disturb; }

  int GetBlocksToMarkBad(int count[4], u32* list[4], u8* mark_page, int* pages) override {
    const OpsSchemeConfig& c = SchemeConfig();
    if (!c.new_bad) return 2;
    for (int d = 0; d < 4; ++d) {
      lists_[d] = c.new_bad_blocks[d];
      count[d] = static_cast<int>(lists_[d].size());
      list[d] = lists_[d].empty() ? nullptr : lists_[d].data();
    }
    std::memset(mark_page, c.new_bad_fill, m_page_sz_bytes);
    *pages = c.new_bad_pages;
    return 0;
  }
  void CleanUpGetBlocksToMarkBad(int count[4], u32* list[4]) override {
    for (int d = 0; d < 4; ++d) {
      count[d] = 0;
      list[d] = nullptr;
      lists_[d].clear();
    }
  }

  int GetNumBlocksPreProg() override { return static_cast<int>(SchemeConfig().pre_prog.size()); }
  u32 GetPreProgBlock(u32 index, u32 phys[4]) override {
    const auto& e = SchemeConfig().pre_prog.at(index);
    for (int d = 0; d < 4; ++d) phys[d] = e.second[d];
    return e.first;
  }

 private:
  std::array<std::vector<u8>, 4> buf_;
  std::array<std::vector<u32>, 4> lists_;
};

// Every page: logical block (4 bytes), page (2 bytes), then a pattern of both; the spare area
// keeps its first two bytes (the bad-block mark) erased and carries a short tag.
inline std::vector<u8> ImagePage(u32 block, u32 page) {
  std::vector<u8> p(kPageBytes, 0xFF);
  p[0] = static_cast<u8>(block);
  p[1] = static_cast<u8>(block >> 8);
  p[2] = static_cast<u8>(block >> 16);
  p[3] = static_cast<u8>(block >> 24);
  p[4] = static_cast<u8>(page);
  p[5] = static_cast<u8>(page >> 8);
  for (u32 k = 6; k < kMainBytes; ++k) p[k] = static_cast<u8>(k * 7 + block * 13 + page * 3);
  for (u32 k = kMainBytes + 2; k < kMainBytes + 8; ++k) p[k] = static_cast<u8>(block + page + k);
  return p;
}

inline std::vector<u8> MakeImage(u32 blocks) {
  std::vector<u8> image(static_cast<size_t>(blocks) * kBlockBytes);
  for (u32 b = 0; b < blocks; ++b)
    for (u32 p = 0; p < kPages; ++p) {
      const std::vector<u8> page = ImagePage(b, p);
      std::memcpy(&image[(static_cast<size_t>(b) * kPages + p) * kPageBytes], page.data(),
                  kPageBytes);
    }
  return image;
}

struct JobConfig {
  u16 fpga_version = 0xF116;
  u8 fpga_revision = 6;
  u32 range_blocks = 12;  // image range of the job
  u32 scheme = kOpsSchemeId;
  // The die table (null: one die); dev_flags get the number of dies.
  NandDieInfo* dies = nullptr;
  u32 num_dies = 1;
  // A 16-bit device of the same page size (1024 + 32 bus words).
  bool x16 = false;
  std::array<std::vector<u32>, 4> bad_blocks = {{{2, 5}, {3}, {}, {1, 2, 9}}};
  // Starting contents of each socket's device, written after the factory marks.
  std::array<std::vector<sim::NandConfig::Page>, 4> contents;
  // The windows point into the host's image, which is then the only copy (large images).
  bool shared_image = false;
  // Blocks of the image built (0 = range_blocks): a job over a whole device that programs a
  // few blocks hands the others' windows from buffers of its own.
  u32 image_blocks = 0;
};

// FPGA variants of the two paths.
constexpr u16 kStandardFpga = 0x0008;  // CPU-driven paths only
constexpr u16 kAcceleratedFpga = 0xF116;

class Job {
 public:
  explicit Job(const JobConfig& jc = {}) : jc_(jc) {
    SchemeConfig() = OpsSchemeConfig{};
    platform::DebugTake();
    sim::ProgrammerConfig pc;
    pc.fpga.version = jc.fpga_version;
    pc.fpga.revision = jc.fpga_revision;
    for (int d = 0; d < 4; ++d) {
      pc.sockets[d].bad_blocks = jc.bad_blocks[d];
      pc.sockets[d].contents = jc.contents[d];
      if (jc.x16) pc.sockets[d].geometry.width = 16;
    }
    prog_ = std::make_unique<sim::Programmer>(pc);
    for (int d = 0; d < 4; ++d)
      for (u32 b : jc.bad_blocks[d])
        for (u32 p = 0; p < kPages; ++p)
          initial_bad_[{d, b, p}] = {dev(d).Page(b, p), dev(d).ProgramCount(b, p)};
    parms_ = _parms;
    params_ = alg_params;
    params_.range_blocks = jc.range_blocks;
    if (jc.x16) {
      parms_.data_width = 16;
      params_.main_words = kMainBytes / 2;
      params_.spare_words = (kPageBytes - kMainBytes) / 2;
    }
    const u32 image_blocks = jc.image_blocks != 0 ? jc.image_blocks : jc.range_blocks;
    if (jc.shared_image) {
      host().SetImage(MakeImage(image_blocks));
    } else {
      image_ = MakeImage(image_blocks);
      host().SetImage(image_);
    }
    host().SetJobType(1);
    host().SetValue("Bad block handling type", jc.scheme);
  }
  ~Job() {
    algjob::Close(nand_, powered_);
    bDisable_SB = false;
  }
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  sim::Programmer& prog() { return *prog_; }
  sim::Host& host() { return prog_->host(); }
  sim::NandDevice& dev(int dut) { return *prog_->nand(dut); }
  StdNand& nand() { return *nand_; }
  DEVPARMS& parms() { return parms_; }
  StdNandParamsPins& params() { return params_; }
  const std::vector<u8>& image() const { return jc_.shared_image ? prog_->host().Image() : image_; }
  const JobConfig& config() const { return jc_; }

  // Builds the object (no OTP area), sets up the job and powers up.
  void Start() {
    if (jc_.dies != nullptr) {
      parms_.dev_flags = (parms_.dev_flags & ~0xF00u) | (jc_.num_dies - 1) << 8;
      nand_ = StdNand::CreateObj(&parms_, &_pins, _sects, &params_, nullptr, jc_.dies, 0, 0, 0, 0,
                                 0, false);
    } else {
      nand_ = StdNand::CreateObj(&parms_, &_pins, _sects, &params_, 0, 0, 0, 0, 0, false);
    }
    ASSERT_NE(nand_, nullptr);
    algjob::PowerUp(*nand_, host());
    powered_ = true;
  }
  void PowerDown() {
    nand_->PowerDown();
    powered_ = false;
  }
  // Destroys the algorithm object (after PowerDown), as the host's signal 4 does.
  void Destroy() { algjob::End(nand_, false); }

  // Replaces one page of the image (before the calls that read it).
  void SetImagePage(u32 block, u32 page, const std::vector<u8>& bytes) {
    if (jc_.shared_image) {
      host().PutImage((static_cast<u64>(block) * kPages + page) * kPageBytes, bytes.data(),
                      kPageBytes);
      return;
    }
    std::memcpy(&image_[(static_cast<size_t>(block) * kPages + page) * kPageBytes], bytes.data(),
                kPageBytes);
    host().SetImage(image_);
  }
  // The socket whose data the single-socket data port returns.
  void SetReadDut(int dut) {
    u32 sel = prog_->board().Peek(sim::map::kDutSel, 2);
    sel = (sel & ~0x300u) | static_cast<u32>(dut) << 8;
    prog_->board().Poke(sim::map::kDutSel, 2, sel);
  }

  // The host parameter that selects the scheme (instead of "Bad block handling type").
  void SetSchemeParameter(const char* name) { params_.bbm_param_name = name; }

  ImagePageInfo Window(u32 beg, u32 num) {
    u8* image = jc_.shared_image ? const_cast<u8*>(host().Image().data()) : image_.data();
    return algjob::Window(image + static_cast<size_t>(beg) * kBlockBytes,
                          static_cast<size_t>(num) * kBlockBytes, u64{beg} * kBlockBytes, beg, num);
  }
  // A window over a buffer of its own (for Read).
  ImagePageInfo Window(std::vector<u8>& buf, u32 beg, u32 num) {
    buf.assign(static_cast<size_t>(num) * kBlockBytes, 0xA5);
    return algjob::Window(buf.data(), buf.size(), u64{beg} * kBlockBytes, beg, num);
  }

  // Paged calls over the whole range in windows of `step` blocks; the first result that is not
  // 0 is returned.
  ALG_RESULT ProgramAll(u32 step = 4) { return Paged(step, true); }
  ALG_RESULT VerifyAll(u32 step = 4) { return Paged(step, false); }

  // Program or verify logical blocks beg .. beg + num - 1 from a window of their own, holding
  // the image's pages (ImagePage).
  ALG_RESULT Run(u32 beg, u32 num, bool program) {
    return algjob::RunBlocks(*nand_, run_buf_, beg, num, kPages, kPageBytes, program, ImagePage);
  }

  // The physical block of a logical block on a DUT: skip past its factory bad blocks.
  u32 Phys(int dut, u32 logical) const {
    u32 good = 0;
    for (u32 b = 0;; ++b) {
      const auto& bad = jc_.bad_blocks[dut];
      if (std::find(bad.begin(), bad.end(), b) != bad.end()) continue;
      if (good++ == logical) return b;
    }
  }
  bool IsBad(int dut, u32 b) const {
    const auto& bad = jc_.bad_blocks[dut];
    return std::find(bad.begin(), bad.end(), b) != bad.end();
  }

  // Each device holds the image laid out around its own bad blocks (expected(dut, logical,
  // page) gives the page), and its factory-bad blocks still carry their marks only.
  void ExpectImageOnDevices(std::vector<u8> (*expected)(int, u32, u32) = nullptr,
                            bool check_bad = true) {
    for (int d = 0; d < 4; ++d) {
      for (u32 l = 0; l < jc_.range_blocks; ++l) {
        const u32 b = Phys(d, l);
        for (u32 p = 0; p < kPages; ++p) {
          const std::vector<u8> want = expected ? expected(d, l, p) : ImagePage(l, p);
          if (dev(d).Page(b, p) != want) {
            ADD_FAILURE() << "DUT " << d << " logical " << l << " block " << b << " page " << p;
            return;
          }
        }
      }
      if (check_bad) ExpectBadBlocksUntouched(d);
    }
  }

  // The factory-bad blocks of a DUT hold what they held at the start.
  void ExpectBadBlocksUntouched(int d) {
    for (u32 b : jc_.bad_blocks[d])
      for (u32 p = 0; p < kPages; ++p) {
        const auto& was = initial_bad_.at({d, b, p});
        if (dev(d).Page(b, p) != was.first || dev(d).ProgramCount(b, p) != was.second) {
          ADD_FAILURE() << "bad block " << b << " page " << p << " of DUT " << d << " changed";
          return;
        }
      }
  }

  std::vector<sim::FailReport> Fails(AlgorithmTypes::DEV_OP_E op) const {
    std::vector<sim::FailReport> out;
    for (const auto& f : prog_->host().FailReports())
      if (f.op == op) out.push_back(f);
    return out;
  }
  // The event log as one text: lines the log cut at 85 characters join up again.
  bool LogHas(const std::string& text) const {
    std::string all;
    for (const auto& line : prog_->host().EventLog()) all += line;
    return all.find(text) != std::string::npos;
  }

 private:
  ALG_RESULT Paged(u32 step, bool program) {
    for (u32 beg = 0; beg < jc_.range_blocks; beg += step) {
      ImagePageInfo w = Window(beg, std::min(step, jc_.range_blocks - beg));
      const ALG_RESULT r = program ? nand_->Program(w) : nand_->Verify(w);
      if (r != ALG_RESULT_OK) return r;
    }
    return ALG_RESULT_OK;
  }

  JobConfig jc_;
  std::unique_ptr<sim::Programmer> prog_;
  DEVPARMS parms_{};
  StdNandParamsPins params_{};
  std::vector<u8> image_;
  std::vector<u8> run_buf_;
  StdNand* nand_ = nullptr;
  bool powered_ = false;
  std::map<std::tuple<int, u32, u32>, std::pair<std::vector<u8>, u32>> initial_bad_;
};

}  // namespace opstest
