// The FPGA model at register level: CPU-driven cycles, compare, per-DUT bytes, socket selection,
// counters and the variants' register sets.
#include <gtest/gtest.h>

#include "platform/reg.h"
#include "sim/BoardMap.h"
#include "sim/Programmer.h"
#include "sim/Timing.h"

namespace {

namespace map = sim::map;

struct Bus {
  vreg32_p ctrl{map::kCtrl};
  vreg16_p gang{map::kGangDataPort};
  vreg16_p single{map::kSingleDataPort};
  vreg16_p comp{map::kCompData};
  vreg16_p mask{map::kCompMask};
  vreg16_p sel{map::kDutAddrSel};
  vreg16_p dutsel{map::kDutSel};
  vreg16_p mode{map::kNandMode};
  vreg16_p addr(int n) const { return vreg16_p(map::kDutAddr0 + 2 * n); }
  vreg16_p result(int n) const { return vreg16_p(map::kDutResult0 + 2 * n); }

  void Legacy() { *mode = 0x10; }       // per-DUT CE in control bits 0-3
  void CeLow() { *ctrl &= ~0xFu; }
  void Cmd(u8 c) {
    *ctrl |= 0x10;
    *gang = c;
    *ctrl &= ~0x10u;
  }
  void Addr(u8 a) {
    *ctrl |= 0x20;
    *gang = a;
    *ctrl &= ~0x20u;
  }
};

sim::ProgrammerConfig TwoDevices() {
  sim::ProgrammerConfig cfg;
  cfg.sockets[1].id = {0xC2, 0xDA};  // a wrong device ID in socket 3 (DUT 1)
  cfg.sockets[3].present = false;    // socket 1 empty
  return cfg;
}

TEST(FpgaBus, GangReadComparesEveryEnabledDutAndFillsTheResultRegisters) {
  sim::Programmer prog(TwoDevices());
  Bus bus;
  bus.Legacy();
  bus.CeLow();
  bus.Cmd(0x90);
  bus.Addr(0x00);
  *bus.comp = 0xC2;
  *bus.mask = 0xFF00;
  EXPECT_EQ(*bus.gang, 0x8);  // maker byte: only the empty socket floats
  EXPECT_EQ(*bus.result(0), 0xC2);
  EXPECT_EQ(*bus.result(3), 0xFFFF);
  *bus.comp = 0xF1;
  EXPECT_EQ(*bus.gang, 0xA);  // device byte: DUT 1 answers 0xDA
  EXPECT_EQ(*bus.result(1), 0xDA);

  // a compare-mask bit set ignores that data bit
  bus.Cmd(0x90);
  bus.Addr(0x00);
  *bus.comp = 0x42;
  *bus.mask = 0xFF80;
  EXPECT_EQ(*bus.gang & 0x7, 0);
}

TEST(FpgaBus, OnlyActiveDutsWithCeLowTakePart) {
  sim::Programmer prog;
  Bus bus;
  bus.Legacy();
  *bus.ctrl = 0xF & ~0x5u;  // CE low on DUTs 0 and 2
  bus.Cmd(0x90);
  bus.Addr(0x00);
  *bus.comp = 0x00;
  *bus.mask = 0xFF00;
  EXPECT_EQ(*bus.gang, 0x5);  // DUTs 1 and 3 are not driven and report no mismatch
  EXPECT_EQ(prog.Cycles(1).command, 0u);
  EXPECT_EQ(prog.Cycles(0).command, 1u);

  // a socket the host switches off leaves the DUT-select mask
  bus.CeLow();
  prog.host().SocketStateSet(4, 4);  // socket 4 = DUT 0
  EXPECT_EQ(*bus.dutsel >> 12, 0xEu);
  bus.Cmd(0x90);
  EXPECT_EQ(prog.Cycles(0).command, 1u);
  EXPECT_EQ(prog.Cycles(1).command, 1u);
  prog.host().SocketStateSet(1, 4);
  EXPECT_EQ(*bus.dutsel >> 12, 0xFu);
}

TEST(FpgaBus, OutsideLegacyModeCeFollowsTheHostPin) {
  sim::Programmer prog;
  Bus bus;
  prog.host().PinLevelSet(PIN_CE, PIN_LEVEL_HIGH, 0, 0);
  bus.Cmd(0xFF);
  EXPECT_EQ(prog.Cycles(0).command, 0u);
  prog.host().PinLevelSet(PIN_CE, PIN_LEVEL_LOW, 0, 0);
  bus.Cmd(0xFF);
  EXPECT_EQ(prog.Cycles(0).command, 1u);
  EXPECT_EQ(prog.Cycles(3).command, 1u);
}

TEST(FpgaBus, AddressSelectGivesEachDutItsOwnByteAndPerDutCompareModeChecksAgainstIt) {
  sim::Programmer prog;
  Bus bus;
  bus.Legacy();
  bus.CeLow();
  // program page 0 of block n+1 on DUT n with one byte 0x10 + n, all in one gang pass
  bus.Cmd(0x80);
  for (int cycle = 0; cycle < 4; ++cycle) {
    for (int n = 0; n < 4; ++n) {
      const u32 row = (n + 1) * 64;
      *bus.addr(n) = static_cast<u16>(cycle == 2 ? row & 0xFF : cycle == 3 ? row >> 8 : 0);
    }
    *bus.sel = 0xFFFF;
    bus.Addr(0);
    *bus.sel = 0;
  }
  for (int n = 0; n < 4; ++n) *bus.addr(n) = static_cast<u16>(0x10 + n);
  *bus.sel = 0xFFFF;
  *bus.gang = 0;
  *bus.sel = 0;
  bus.Cmd(0x10);
  prog.board().Advance(sim::timing::kNandProgramNs);
  for (int n = 0; n < 4; ++n) {
    EXPECT_EQ(prog.nand(n)->Page(n + 1, 0)[0], 0x10 + n) << n;
    EXPECT_EQ(prog.nand(n)->ProgrammedPages(), 1u);
  }

  // read the same page address on all DUTs and compare each against its own expected byte
  bus.Cmd(0x00);
  for (int cycle = 0; cycle < 4; ++cycle) bus.Addr(cycle == 2 ? 64 * 2 : 0);  // block 2
  bus.Cmd(0x30);
  prog.board().Advance(sim::timing::kNandReadNs);
  for (int n = 0; n < 4; ++n) *bus.addr(n) = n == 1 ? 0x11 : 0xFF;
  *bus.mode |= 0x8;
  *bus.mask = 0xFF00;
  EXPECT_EQ(*bus.gang, 0);  // DUT 1 holds 0x11 there, the others are erased
  *bus.mode &= static_cast<u16>(~0x8u);
}

TEST(FpgaBus, SingleSocketPortReadsTheSelectedDut) {
  sim::ProgrammerConfig cfg;
  for (int n = 0; n < 4; ++n) cfg.sockets[n].id = {static_cast<u8>(0xA0 + n)};
  sim::Programmer prog(cfg);
  Bus bus;
  bus.Legacy();
  bus.CeLow();
  bus.Cmd(0x90);
  bus.Addr(0x00);
  *bus.dutsel = static_cast<u16>((*bus.dutsel & 0xFCFF) | (2 << 8));
  EXPECT_EQ(*bus.single, 0xA2);
  EXPECT_EQ(*bus.result(0), 0xA0);  // every enabled DUT was strobed
}

TEST(FpgaBus, CyclesAreCountedPerDutByKindAndCostModelTime) {
  sim::Programmer prog;
  Bus bus;
  bus.Legacy();
  bus.CeLow();
  const u64 t0 = prog.NowNs();
  bus.Cmd(0x70);
  *bus.comp = 0x40;
  *bus.mask = static_cast<u16>(~0x40);
  EXPECT_EQ(*bus.gang, 0);
  bus.Cmd(0x90);
  bus.Addr(0);
  static_cast<void>(static_cast<u16>(*bus.gang));
  bus.Cmd(0x80);
  for (int i = 0; i < 4; ++i) bus.Addr(0);
  *bus.gang = 0x12;
  const sim::BusCycleCounts& c = prog.Cycles(2);
  EXPECT_EQ(c.command, 3u);
  EXPECT_EQ(c.address, 5u);
  EXPECT_EQ(c.status, 1u);
  EXPECT_EQ(c.data_out, 1u);
  EXPECT_EQ(c.data_in, 1u);
  EXPECT_GE(prog.NowNs() - t0, 10 * sim::timing::kCpuAccessNs);
}

// ---- runs of data-port cycles (platform::WritePort, platform::CompareAtPort) ----

// What a scenario leaves behind: everything the single cycles would change.
struct PortTrace {
  u64 now = 0;
  std::vector<u64> counts;  // per DUT: cycles by kind, ignored commands, early reads
  u64 cpu_cycles_while_sm_busy = 0;
  std::array<u16, 4> results{};
  u16 comp = 0;
  std::vector<std::pair<u32, u16>> compares;  // reads made and last mismatch of each compare step
  std::array<std::vector<u8>, 4> pages;
};

// Program and read back one page on every socket while a state-machine transfer for no DUT
// runs, with a DUT-specific byte, runs past the page register's end, reads before the array is
// ready, expected data that differs from the page, and compares in status mode; the port
// accesses made as runs (runs) or one by one.
template <typename T>
PortTrace PortScenario(const sim::ProgrammerConfig& cfg, bool runs, bool stuck) {
  sim::Programmer prog(cfg);
  Bus bus;
  PortTrace t;
  const bool wide = cfg.sockets[0].geometry.width == 16;
  const u32 words = 2112 / (wide ? 2 : 1);
  std::vector<T> data(words + 6);
  for (u32 i = 0; i < data.size(); ++i)
    data[i] = static_cast<T>(wide ? (i * 0x9E37u) ^ 0x5A5A : i * 7 + 3);
  auto write = [&](const T* v, u32 n) {
    if (runs)
      platform::WritePort(bus.gang, v, n);
    else
      for (u32 i = 0; i < n; ++i) *bus.gang = v[i];
  };
  auto compare = [&](const T* v, u32 n) {
    for (u32 next = 0; next < n;) {
      u16 last = 0;
      u32 done = n - next;
      if (runs) {
        done = platform::CompareAtPort(bus.comp, bus.gang, v + next, n - next, last);
      } else {
        for (u32 i = 0; i < n - next; ++i) {
          *bus.comp = v[next + i];
          if ((last = *bus.gang) != 0) {
            done = i + 1;
            break;
          }
        }
      }
      t.compares.emplace_back(done, last);
      next += done;
    }
  };
  auto sm_transfer = [&] {  // a program transfer with every CE high: busy, touching no DUT
    *bus.ctrl = 0xF;
    *vreg32_p(map::kFpgaBase + map::kSmSwitchMaskOff) = 1;
    *vreg32_p(map::kFpgaBase + map::kSmSwitchMaskOff + 4) = 0x30;
    *vreg32_p(map::kFpgaBase + map::kSmStartOff) = 2112;
    *vreg32_p(map::kFpgaBase + map::kSmCtrlOff) = 0x100;
    bus.CeLow();
  };
  auto address = [&] {
    for (u8 a : {0, 0, 5, 0}) bus.Addr(a);  // column 0, row 5
  };
  bus.Legacy();
  if (stuck) prog.fpga().StuckBits(map::kGangDataPort, 0xFFFF, 0);
  sm_transfer();
  bus.Cmd(0x80);
  address();
  write(data.data(), 700);
  *bus.sel = 0x2;  // DUT 1 takes its address register for two cycles
  *bus.addr(1) = 0x00;
  write(data.data() + 700, 2);
  *bus.sel = 0;
  write(data.data() + 702, words + 6 - 702);  // the last 6 words past the register
  bus.Cmd(0x10);
  platform::DelayLoop(3000);
  *bus.mask = wide ? 0 : 0xFF00;
  bus.Cmd(0x00);
  address();
  bus.Cmd(0x30);
  compare(data.data(), 40);  // before the array is ready
  platform::DelayLoop(300);
  bus.Cmd(0x00);
  address();
  bus.Cmd(0x30);
  platform::DelayLoop(300);
  sm_transfer();
  std::vector<T> expected(data.begin(), data.begin() + words + 2);
  expected[words - words / 4] = static_cast<T>(expected[words - words / 4] ^ 0x10);
  compare(expected.data(), words + 2);  // two words past the register
  bus.Cmd(0x70);
  const T status[3] = {0xE0, 0xC0, 0xE0};
  compare(status, 3);
  write(data.data(), 16);  // no program set up: ignored

  t.now = prog.NowNs();
  for (int n = 0; n < 4; ++n) {
    const sim::BusCycleCounts& c = prog.Cycles(n);
    t.counts.insert(t.counts.end(), {c.command, c.address, c.data_in, c.data_out, c.status});
    if (sim::NandDevice* d = prog.nand(n)) {
      t.counts.insert(t.counts.end(),
                      {d->stats().commands_while_busy, d->stats().reads_while_busy});
      t.pages[n] = d->Page(0, 5);
    }
    t.results[n] = static_cast<u16>(prog.board().Peek(map::kDutResult0 + 2 * n, 2));
  }
  t.cpu_cycles_while_sm_busy = prog.fpga().stats().cpu_cycles_while_sm_busy;
  t.comp = *bus.comp;
  return t;
}

TEST(FpgaBus, PortRunsMakeTheSameCyclesAsSingleAccesses) {
  struct Case {
    const char* name;
    u32 width;
    bool empty_socket;
    bool stuck;
  };
  for (const Case& c :
       {Case{"x8", 8, false, false}, Case{"x16", 16, false, false},
        Case{"x8, socket 1 empty", 8, true, false}, Case{"x8, stuck data port", 8, false, true}}) {
    SCOPED_TRACE(c.name);
    sim::ProgrammerConfig cfg;
    for (auto& s : cfg.sockets) s.geometry.width = c.width;
    if (c.empty_socket) cfg.sockets[3].present = false;
    const auto single = c.width == 16 ? PortScenario<u16>(cfg, false, c.stuck)
                                      : PortScenario<u8>(cfg, false, c.stuck);
    const auto runs = c.width == 16 ? PortScenario<u16>(cfg, true, c.stuck)
                                    : PortScenario<u8>(cfg, true, c.stuck);
    EXPECT_EQ(runs.now, single.now);
    EXPECT_EQ(runs.counts, single.counts);
    EXPECT_EQ(runs.cpu_cycles_while_sm_busy, single.cpu_cycles_while_sm_busy);
    EXPECT_EQ(runs.results, single.results);
    EXPECT_EQ(runs.comp, single.comp);
    EXPECT_EQ(runs.compares, single.compares);
    EXPECT_EQ(runs.pages, single.pages);
    // the scenario reaches what it means to
    EXPECT_GT(single.cpu_cycles_while_sm_busy, 0u);
    EXPECT_LT(single.cpu_cycles_while_sm_busy, 2u * 2112);
    EXPECT_GT(single.compares.size(), 3u);
    if (!c.empty_socket && !c.stuck) {
      EXPECT_NE(single.pages[0], single.pages[1]);
      EXPECT_EQ(single.pages[0], single.pages[2]);
    }
  }
}

struct VariantRegs {
  u16 version;
  u8 revision;
  bool sm, second_ram, busy_wait, records, sb;
};

class FpgaVariants : public ::testing::TestWithParam<VariantRegs> {};

TEST_P(FpgaVariants, RegisterSetFollowsTheVariant) {
  const VariantRegs v = GetParam();
  sim::ProgrammerConfig cfg;
  cfg.fpga.version = v.version;
  cfg.fpga.revision = v.revision;
  sim::Programmer prog(cfg);
  auto probe = [](u32 off) {
    vreg32_p r(map::kFpgaBase + off);
    *r = 0x12345678;
    return *r == 0x12345678;
  };
  EXPECT_EQ(*vreg32_p(map::kFpgaVersion), static_cast<u32>(v.revision) << 24 | v.version);
  EXPECT_EQ(probe(map::kSmCountOff), v.sm);
  EXPECT_EQ(probe(map::kPageRam1Off), v.sm && !v.sb);
  EXPECT_EQ(probe(map::kPageRam2Off), v.second_ram);
  EXPECT_EQ(probe(map::kBusyWaitOff), v.busy_wait);
  EXPECT_EQ(probe(map::kSbPageRamOff), v.sb);
  EXPECT_EQ(probe(map::kSbXferOff), v.sb);
  EXPECT_EQ(prog.fpga().caps().err_records, v.records);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FpgaVariants,
    ::testing::Values(VariantRegs{0x0009, 0, false, false, false, false, false},
                      VariantRegs{0xF019, 0, false, false, false, false, false},
                      VariantRegs{0xF110, 3, true, false, false, false, false},
                      VariantRegs{0xF111, 4, true, true, false, false, false},
                      VariantRegs{0xF110, 6, true, true, true, false, false},
                      VariantRegs{0xF116, 0, true, false, true, true, false},
                      VariantRegs{0xF112, 2, true, false, false, false, true},
                      VariantRegs{0xF117, 1, true, false, false, true, true}));

TEST(FpgaFaults, StuckBitsCorruptReadsOfOneAddress) {
  sim::Programmer prog;
  vreg16_p reg(map::kDutAddr0 + 4);
  *reg = 0x00FF;
  prog.fpga().StuckBits(reg.Addr(), 0xFFFE, 0x8000);
  EXPECT_EQ(*reg, 0x80FE);
  EXPECT_EQ(*vreg16_p(map::kDutAddr0), 0u);
  prog.fpga().ClearStuckBits();
  EXPECT_EQ(*reg, 0x00FF);
}

TEST(FpgaBoard, FreeRunningCounterTicksWithModelTime) {
  sim::Programmer prog;
  vreg16_p counter(map::kFreeCounter);
  const u16 a = *counter;
  prog.board().Advance(5 * sim::timing::kCounterTickNs);
  EXPECT_EQ(static_cast<u16>(*counter - a), 5);
}

}  // namespace
