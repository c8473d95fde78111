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
