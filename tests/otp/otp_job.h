// A job with the device's OTP area on the simulated programmer: this build's tables with a short
// image range, the OTP sectors of the image in a window of their own, and either algorithm
// object (the plain one or the MT29F-style variant).
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "alg/StdNand_MT29FOTP.h"
#include "alg/devdef.h"
#include "alg/stdnand.h"
#include "host/LM_Phapi.h"
#include "ops/OpsJob.h"
#include "platform/debug.h"
#include "sim/BoardMap.h"
#include "sim/Programmer.h"

namespace otptest {

constexpr u32 kSectors = kDevOtpPages;
constexpr u32 kFirstSector = kDevBlocks;  // sector index of OTP page 2
// Sector i of the image therefore belongs to device page i + 2; pages 0 and 1 are not covered by
// the sectors.
constexpr u32 kFirstOtpPage = 2;

// The step of 5 is odd, so 256 neighbouring bytes all differ, and a shift within the page shows.
// Sectors are 31 apart: byte 0 is 1 in sector 0 and 32 in sector 1, so swapped sectors show as
// well.
inline std::vector<u8> OtpData(u32 i) {
  std::vector<u8> d(kDevPageBytes);
  for (u32 k = 0; k < d.size(); ++k) d[k] = static_cast<u8>(k * 5 + i * 31 + 1);
  return d;
}

struct OtpJobConfig {
  bool mt29f = false;
  sim::OtpAccess access = sim::OtpAccess::kPrefix;
  u16 fpga_version = 0xF116;
};

// Built in two stages: the constructor sets up the programmer, tables and host, and Start()
// creates the algorithm object. Host values such as "MT29FCMD" are set in between. The scheme
// configuration and debug text are shared by all jobs, so one job should exist at a time.
class OtpJob {
 public:
  explicit OtpJob(const OtpJobConfig& c = {}) : c_(c) {
    opstest::SchemeConfig() = opstest::OpsSchemeConfig{};
    platform::DebugTake();
    sim::ProgrammerConfig pc;
    pc.fpga.version = c.fpga_version;
    for (int d = 0; d < 4; ++d) pc.sockets[d].otp_access = c.access;
    prog_ = std::make_unique<sim::Programmer>(pc);
    // The tables are copied into members, so a change made for one job does not alter the build's
    // own tables.
    parms_ = _parms;
    params_ = alg_params;
    // Has to agree with the four blocks of MakeImage(4) below.
    params_.range_blocks = 4;
    otp_ = nandotp_info;
    for (u32 i = 0; i < kSectors; ++i) {
      const std::vector<u8> d = OtpData(i);
      otp_image_.insert(otp_image_.end(), d.begin(), d.end());
    }
    std::vector<u8> image = opstest::MakeImage(4);
    host().SetImage(image);
    host().SetJobType(1);
    host().SetValue("Bad block handling type", opstest::kOpsSchemeId);
  }
  // Handles a job that was never started, where nand_ is null. The object is powered down and
  // destroyed here while the programmer member still exists, as members go after the body.
  // Exceptions are swallowed because one escaping a destructor would end the test program.
  ~OtpJob() {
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
  // Copying is ruled out because nand_ is a raw pointer released by the destructor and was created
  // with the addresses of this object's members.
  OtpJob(const OtpJob&) = delete;
  OtpJob& operator=(const OtpJob&) = delete;

  void Start() {
    if (c_.mt29f)
      nand_ = StdNand_MT29FOTP::CreateObj(&parms_, &_pins, _sects, &params_, &otp_, 0, 0, 0, 0, 0,
                                          false);
    else
      nand_ = StdNand::CreateObj(&parms_, &_pins, _sects, &params_, &otp_, 0, 0, 0, 0, 0, false);
    ASSERT_NE(nand_, nullptr);
    // The host interface is set before Initialize() and PowerUp(), the first calls that run the
    // algorithm.
    static_cast<HVAlgorithm*>(nand_)->ProgApiPtrSet(&host());
    nand_->Initialize();
    nand_->PowerUp();
  }

  sim::Programmer& prog() { return *prog_; }
  sim::Host& host() { return prog_->host(); }
  sim::NandDevice& dev(int dut) { return *prog_->nand(dut); }
  StdNand& nand() { return *nand_; }
  // An unchecked cast, valid only when the job was configured with mt29f true and has been
  // started.
  StdNand_MT29FOTP& mt29f() { return *static_cast<StdNand_MT29FOTP*>(nand_); }
  NAND_OTP_Info& otp() { return otp_; }

  // The OTP sectors of the image: blocks kFirstSector.. of the host's paging.
  ImagePageInfo OtpWindow(u32 first = 0, u32 count = kSectors) {
    ImagePageInfo w{};
    w.beg_data_p = otp_image_.data() + static_cast<size_t>(first) * kDevPageBytes;
    // The end pointer is inclusive and addresses the last byte, hence the - 1. The caller keeps
    // first + count within kSectors; nothing here checks it.
    w.end_data_p = w.beg_data_p + static_cast<size_t>(count) * kDevPageBytes - 1;
    const u64 offset = kDevOtpImageBase + static_cast<u64>(first) * kDevPageBytes;
    w.img_offset_lo = static_cast<u32>(offset);
    w.img_offset_hi = static_cast<u32>(offset >> 32);
    w.beg_block = kFirstSector + first;
    w.num_blocks = count;
    w.sb_img_offset = ~0ull;
    return w;
  }
  // The same window over a buffer of its own (for reads).
  ImagePageInfo ReadWindow(std::vector<u8>& buf) {
    // A5h marks bytes a read did not touch. The buffer is sized before its pointers are taken, so
    // it must not be resized or destroyed while the window is in use.
    buf.assign(otp_image_.size(), 0xA5);
    ImagePageInfo w = OtpWindow();
    w.beg_data_p = buf.data();
    w.end_data_p = buf.data() + buf.size() - 1;
    return w;
  }
  void SetReadDut(int dut) {
    u32 sel = prog_->board().Peek(sim::map::kDutSel, 2);
    // Replaces bits 8 and 9 and keeps the rest of the register; DUT 2 becomes 0x200 and DUT 3
    // becomes 0x300. Values above 3 would spill into other bits.
    sel = (sel & ~0x300u) | static_cast<u32>(dut) << 8;
    prog_->board().Poke(sim::map::kDutSel, 2, sel);
  }
  void Select(BLOCK_FLAG_E array, u32 sector, bool on) {
    host().BlockFlagSet(array, sector, on);
    host().BlockFlagsCommit();
  }
  // Every DUT's OTP page 2 + i holds sector i of the image.
  void ExpectOtpProgrammed() {
    for (int d = 0; d < 4; ++d)
      for (u32 i = 0; i < kSectors; ++i)
        if (dev(d).OtpPage(kFirstOtpPage + i) != OtpData(i)) {
          ADD_FAILURE() << "DUT " << d << " OTP sector " << i;
          // Stops at the first wrong sector, so one fault does not flood the output.
          return;
        }
  }
  std::vector<sim::FailReport> Fails(AlgorithmTypes::DEV_OP_E op) const {
    std::vector<sim::FailReport> out;
    for (const auto& f : prog_->host().FailReports())
      if (f.op == op) out.push_back(f);
    return out;
  }
  bool LogHas(const std::string& text) const {
    std::string all;
    // Entries are joined without a separator, so a message split over several log entries is still
    // found.
    for (const auto& line : prog_->host().EventLog()) all += line;
    return all.find(text) != std::string::npos;
  }

 private:
  OtpJobConfig c_;
  std::unique_ptr<sim::Programmer> prog_;
  DEVPARMS parms_{};
  StdNandParamsPins params_{};
  NAND_OTP_Info otp_{};
  std::vector<u8> otp_image_;
  StdNand* nand_ = nullptr;
};

}  // namespace otptest
