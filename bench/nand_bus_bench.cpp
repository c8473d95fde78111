// Four-socket program and verify of whole blocks through the NAND bus engine on the simulated
// programmer, along the state-machine and the CPU-driven paths. Reports the model time (what
// the job takes on the programmer) next to the wall time of the simulation.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "host/LM_Phapi.h"
#include "hw/NANDAPI.h"
#include "platform/board.h"
#include "sim/Programmer.h"

namespace {

constexpr u32 kPageBytes = 2112;
constexpr u32 kPages = 64;

struct Rig {
  sim::Programmer prog;
  NANDHardwareAPI* api;
  vreg16_p mask;
  std::vector<u8> image;

  explicit Rig(u16 version, u8 revision, u32 blocks) : prog(Config(version, revision)) {
    LM_Phapi::LMRegisterAPI(&prog.host());
    api = NANDHardwareAPI::CreateObj();
    api->Initialize(&prog.host(), true);
    api->InitPins(PIN_CE, PIN_LEGACY_WE, PIN_LEGACY_OE, PIN_LEGACY_ALE, PIN_LEGACY_CLE);
    mask = vreg16_p(prog.host().CompMaskRegGet());
    image.resize(static_cast<std::size_t>(blocks) * kPages * kPageBytes);
    u32 x = 1;
    for (auto& b : image) {
      x = x * 1103515245u + 12345u;
      b = static_cast<u8>(x >> 16);
    }
    api->PinSet(PIN_CE, PIN_LEVEL_LOW);
    *mask = 0xFF00;
  }
  ~Rig() {
    api->DeleteObj();
    LM_Phapi::ModuleExit();
  }
  static sim::ProgrammerConfig Config(u16 version, u8 revision) {
    sim::ProgrammerConfig cfg;
    cfg.fpga.version = version;
    cfg.fpga.revision = revision;
    return cfg;
  }
  const u8* Page(u32 block, u32 page) const {
    return image.data() + (static_cast<std::size_t>(block) * kPages + page) * kPageBytes;
  }

  void Cmd(u8 c) {
    api->SetCLE(true);
    *api->m_pDataReg = c;
    api->SetCLE(false);
  }
  void Address(u32 block, u32 page) {
    const u32 row = block * kPages + page;
    const u16 bytes[4][4] = {{0, 0, 0, 0}, {0, 0, 0, 0},
                             {static_cast<u16>(row & 0xFF), static_cast<u16>(row & 0xFF),
                              static_cast<u16>(row & 0xFF), static_cast<u16>(row & 0xFF)},
                             {static_cast<u16>(row >> 8), static_cast<u16>(row >> 8),
                              static_cast<u16>(row >> 8), static_cast<u16>(row >> 8)}};
    for (const auto& cycle : bytes) api->AddrWriteSet(cycle);
  }
  u16 WaitStatus(int polls, u16 expected, u16 ignore) {
    *api->m_pCompDataReg = expected;
    *mask = ignore;
    Cmd(0x70);
    u16 bad = 0;
    for (int i = 0; i < polls; ++i) {
      bad = *api->m_pDataReg;
      if (bad == 0) break;
      platform::DelayLoop(10);
    }
    *mask = 0xFF00;
    return bad;
  }

  void SmAddress(u32 block, u32 page, bool second) {
    const u32 row = block * kPages + page;
    const u32 words[5] = {0, 0, (row & 0xFF) * 0x01010101u, ((row >> 8) & 0xFF) * 0x01010101u, 0};
    api->SM_SetNandAddr(words, second);
  }
  u32 ProgramVerifySm(u32 blocks) {
    NAND_API_PARMS p{kPageBytes, 4, 8, 0, 1, 0};
    api->SetFPGADefaults();
    api->SM_InitNandParameters(&p);
    api->InitPins(PIN_CE, PIN_LEGACY_WE, PIN_LEGACY_OE, PIN_LEGACY_ALE, PIN_LEGACY_CLE);
    api->PinSet(PIN_CE, PIN_LEVEL_LOW);
    api->SM_Clear();
    api->SM_SetSwitchMask(2, 1);
    u32 fails = 0;
    for (u32 b = 0; b < blocks; ++b) {  // program: copy page p + 1 while page p programs
      bool buf = false;
      for (u32 pg = 0; pg < kPages; ++pg) {
        SmAddress(b, pg, buf);
        api->CopyData2BRAM(Page(b, pg), buf, kPageBytes);
        if (pg > 0) fails |= api->SM_ProgData_GetResult();
        api->SM_DataWriteBuff8(kPageBytes, buf);
        buf = !buf;
      }
      fails |= api->SM_ProgData_GetResult();
    }
    for (u32 b = 0; b < blocks; ++b) {  // verify
      bool buf = false;
      for (u32 pg = 0; pg < kPages; ++pg) {
        SmAddress(b, pg, buf);
        api->CopyData2BRAM(Page(b, pg), buf, kPageBytes);
        if (pg > 0) fails |= api->SM_VerData_GetResult();
        api->SM_DataCompareBuff8(kPageBytes, buf, true);
        buf = !buf;
      }
      fails |= api->SM_VerData_GetResult();
    }
    api->SM_ResetSwitchMask();
    return fails;
  }

  u32 ProgramVerifyCpu(u32 blocks) {
    u32 fails = 0;
    for (u32 b = 0; b < blocks; ++b) {
      for (u32 pg = 0; pg < kPages; ++pg) {
        Cmd(0x80);
        Address(b, pg);
        api->DataWriteBuff8(Page(b, pg), kPageBytes);
        Cmd(0x10);
        platform::DelayLoop(10);
        fails |= WaitStatus(750, 0xC0, static_cast<u16>(~0xC1));
      }
    }
    for (u32 b = 0; b < blocks; ++b) {
      for (u32 pg = 0; pg < kPages; ++pg) {
        Cmd(0x00);
        Address(b, pg);
        Cmd(0x30);
        fails |= WaitStatus(30, 0x40, static_cast<u16>(~0x40));
        Cmd(0x00);
        fails |= api->DataCompareBuff8(Page(b, pg), kPageBytes);
      }
    }
    return fails;
  }
};

void Report(benchmark::State& state, sim::Programmer& prog, double wall_s, u32 fails) {
  const double model_s = static_cast<double>(prog.NowNs()) * 1e-9;
  state.counters["model_s"] = model_s;
  state.counters["wall_s"] = wall_s;
  state.counters["model_per_wall"] = model_s / wall_s;
  state.counters["fails"] = fails;
  state.counters["bus_cycles_dut0"] = static_cast<double>(prog.Cycles(0).Total());
}

void BM_ProgramVerifyStateMachine(benchmark::State& state) {
  const u32 blocks = static_cast<u32>(state.range(0));
  for (auto _ : state) {
    Rig rig(0xF116, 6, blocks);
    const auto t0 = std::chrono::steady_clock::now();
    const u32 fails = rig.ProgramVerifySm(blocks);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    Report(state, rig.prog, wall, fails);
  }
}

void BM_ProgramVerifyCpuDriven(benchmark::State& state) {
  const u32 blocks = static_cast<u32>(state.range(0));
  for (auto _ : state) {
    Rig rig(0x0009, 0, blocks);
    const auto t0 = std::chrono::steady_clock::now();
    const u32 fails = rig.ProgramVerifyCpu(blocks);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    Report(state, rig.prog, wall, fails);
  }
}

BENCHMARK(BM_ProgramVerifyStateMachine)->Arg(16)->Arg(1024)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ProgramVerifyCpuDriven)->Arg(16)->Arg(1024)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
