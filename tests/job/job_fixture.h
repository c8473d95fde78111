// A job on the simulated programmer: the load module started and connected the way the host does
// it, the algorithm object at hand, devices configured per socket.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "alg/devdef.h"
#include "alg/stdnand.h"
#include "host/LM_Phapi.h"
#include "host/lm_alg.h"
#include "hw/NANDAPI.h"
#include "platform/debug.h"
#include "platform/ose.h"
#include "sim/Module.h"
#include "sim/Programmer.h"
#include "tests/job/host_front.h"
#include "tests/job/test_schemes.h"

namespace jobtest {

struct FpgaVariant {
  const char* name;
  u16 version;
  u8 revision;
  bool state_machine;
};

// CPU-driven only, the accelerated FPGA with the state machine, and the Super-Boost FPGA.
inline const FpgaVariant kVariants[] = {
    {"Standard", 0x0010, 0, false},
    {"Accelerated", 0xF116, 6, true},
    {"SuperBoost", 0xF117, 1, true},
};

inline std::string VariantName(const ::testing::TestParamInfo<FpgaVariant>& info) {
  return info.param.name;
}

// The device parameter record is module data; tests that change it put it back.
class ParmsGuard {
 public:
  ParmsGuard() : saved_(_parms) {}
  ~ParmsGuard() { _parms = saved_; }

 private:
  DEVPARMS saved_;
};

class Job {
 public:
  explicit Job(const sim::ProgrammerConfig& config) : prog_(config), front_(prog_.host()) {
    bDisable_SB = false;
    host().SetValue("Bad block handling type", 1);
    module_ = std::make_unique<sim::Module>(lm_alg_main, LM_IDENTITY);
    ok_ = module_->Connect(&front_);
    if (ok_) {
      alg_ = module_->Algorithm<HVAlgorithm>();
      nand_ = dynamic_cast<StdNand*>(alg_);
    }
  }
  ~Job() {
    if (module_) module_->Destroy();
    module_.reset();
    LM_Phapi::ModuleExit();
    bDisable_SB = false;
  }
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  bool ok() const { return ok_ && nand_ != nullptr; }
  sim::Programmer& prog() { return prog_; }
  sim::Host& host() { return prog_.host(); }
  // What the algorithm holds as its host object.
  HostFront& front() { return front_; }
  sim::NandDevice& dev(int dut) { return *prog_.nand(dut); }
  HVAlgorithm* alg() { return alg_; }
  StdNand* nand() { return nand_; }

  // The host's calls, by the HVAlgorithm part as the host holds the object.
  void Initialize() { alg_->Initialize(); }
  void PowerUp() { alg_->PowerUp(); }
  void PowerDown() { alg_->PowerDown(); }
  bool IDCheck() { return static_cast<FlashAlg*>(nand_)->IDCheck(); }

  // Runs f, which must end with the host's error report; returns it.
  HostError ExpectError(const std::function<void()>& f) {
    try {
      f();
    } catch (const HostError& e) {
      return e;
    }
    ADD_FAILURE() << "no error report";
    return HostError(0, 0, "", "", false);
  }

  // Destroys the algorithm object (the host's signal 4).
  bool Destroy() {
    const bool done = module_->Destroy();
    alg_ = nullptr;
    nand_ = nullptr;
    return done;
  }

  bool Logged(const std::string& line) {
    const auto& log = prog_.host().EventLog();
    return std::find(log.begin(), log.end(), line) != log.end();
  }
  bool LoggedPrefix(const std::string& prefix) {
    for (const std::string& l : prog_.host().EventLog())
      if (l.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
  }
  std::string Log() {
    std::string all;
    for (const std::string& l : prog_.host().EventLog()) all += l + "\n";
    return all;
  }
  // The scan bytes of the power-up, as blocks per DUT.
  std::set<u32> Bad(int dut) const {
    std::set<u32> out;
    for (u32 b = 0; b < kDevBlocks; ++b)
      if ((nand_->m_PrimaryBadBlockInfo_p[b] >> dut) & 1) out.insert(b);
    return out;
  }
  // Socket-failure reports naming dut.
  std::vector<sim::FailReport> FailsOf(int dut) {
    std::vector<sim::FailReport> out;
    for (const sim::FailReport& r : prog_.host().FailReports())
      if ((r.dut_mask >> dut) & 1) out.push_back(r);
    return out;
  }

 private:
  sim::Programmer prog_;
  HostFront front_;
  std::unique_ptr<sim::Module> module_;
  bool ok_ = false;
  HVAlgorithm* alg_ = nullptr;
  StdNand* nand_ = nullptr;
};

// A programmer with four devices of this build and the given FPGA.
inline sim::ProgrammerConfig Config(const FpgaVariant& v) {
  sim::ProgrammerConfig c;
  c.fpga.version = v.version;
  c.fpga.revision = v.revision;
  return c;
}

// Page bytes of this build's device with the spare bytes given from the first spare byte on.
inline std::vector<u8> SparePage(const std::vector<u8>& spare) {
  std::vector<u8> page(kDevPageBytes, 0xFF);
  std::copy(spare.begin(), spare.end(), page.begin() + 2048);
  return page;
}

}  // namespace jobtest
