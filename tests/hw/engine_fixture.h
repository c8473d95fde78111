// A simulated programmer with a NAND bus engine on it, and the bus sequences the algorithm runs
// through the engine (command, address, page program and compare, state-machine transfers).
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/LM_Phapi.h"
#include "hw/NANDAPI.h"
#include "platform/board.h"
#include "platform/debug.h"
#include "sim/Programmer.h"

namespace enginetest {

constexpr u32 kPageBytes = 2112;
constexpr u32 kPages = 64;

inline sim::ProgrammerConfig Config(u16 version, u8 revision) {
  sim::ProgrammerConfig cfg;
  cfg.fpga.version = version;
  cfg.fpga.revision = revision;
  return cfg;
}

inline std::vector<u8> Pattern(u32 seed, u32 bytes = kPageBytes) {
  std::vector<u8> v(bytes);
  u32 x = seed * 2654435761u + 1;
  for (auto& b : v) {
    x = x * 1103515245u + 12345u;
    b = static_cast<u8>(x >> 16);
  }
  return v;
}

class Engine {
 public:
  explicit Engine(const sim::ProgrammerConfig& cfg = {}) : prog(cfg) {
    platform::DebugTake();
    LM_Phapi::LMRegisterAPI(&prog.host());
    api = NANDHardwareAPI::CreateObj();
    mask = vreg16_p(prog.host().CompMaskRegGet());
  }
  ~Engine() {
    if (api != nullptr) api->DeleteObj();
    LM_Phapi::ModuleExit();
  }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  sim::Host& host() { return prog.host(); }

  // Initialize and the legacy pins of this build's device. Returns false when the host's error
  // report ended it.
  bool Init(bool legacy = true) {
    try {
      if (api->Initialize(&prog.host(), legacy) != 0) return false;
      if (legacy) api->InitPins(PIN_CE, PIN_LEGACY_WE, PIN_LEGACY_OE, PIN_LEGACY_ALE, PIN_LEGACY_CLE);
    } catch (const HostError&) {
      return false;
    }
    return true;
  }

  // State-machine set-up as the algorithm's job set-up does it (x8, 4 address cycles, 00h/30h).
  void SmSetup(u32 wait_states = 0, u32 busy_delay_us = 0) {
    NAND_API_PARMS p{kPageBytes, 4, 8, wait_states, 1, busy_delay_us};
    api->SetFPGADefaults();
    api->SM_InitNandParameters(&p);
    api->InitPins(PIN_CE, PIN_LEGACY_WE, PIN_LEGACY_OE, PIN_LEGACY_ALE, PIN_LEGACY_CLE);
    CeLow();
    api->SM_Clear();
    api->SM_SetSwitchMask(2, 1);
    *mask = 0xFF00;
  }

  const sim::ErrorReport& LastError() { return prog.host().Errors().back(); }

  // ---- CPU-driven sequences ----
  void CeLow() { api->PinSet(PIN_CE, PIN_LEVEL_LOW); }
  void Cmd(u8 c) {
    api->SetCLE(true);
    *api->m_pDataReg = c;
    api->SetCLE(false);
  }
  // Column 0 and the row of each DUT's block and page: four per-DUT address cycles.
  void Address(const u32 block[4], u32 page, u32 column = 0) {
    for (int cycle = 0; cycle < 4; ++cycle) {
      u16 bytes[4];
      for (int n = 0; n < 4; ++n) {
        const u32 row = block[n] * kPages + page;
        bytes[n] = static_cast<u16>(cycle == 0   ? column & 0xFF
                                    : cycle == 1 ? column >> 8
                                    : cycle == 2 ? row & 0xFF
                                                 : (row >> 8) & 0xFF);
      }
      api->AddrWriteSet(bytes);
    }
  }
  void Address(u32 block, u32 page, u32 column = 0) {
    const u32 b[4] = {block, block, block, block};
    Address(b, page, column);
  }
  // Status polls: the DUTs still busy after `polls` reads.
  u16 BusyWait(int polls) {
    *api->m_pCompDataReg = 0x40;
    *mask = static_cast<u16>(~0x40);
    Cmd(0x70);
    u16 busy = 0;
    for (int i = 0; i < polls; ++i) {
      busy = *api->m_pDataReg;
      if (busy == 0) break;
      platform::DelayLoop(10);
    }
    *mask = 0xFF00;
    return busy;
  }
  // Ready, not write-protected, no failure: the DUTs whose status differs.
  u16 StatusFail() {
    Cmd(0x70);
    *api->m_pCompDataReg = 0xC0;
    *mask = static_cast<u16>(~0xC1);
    const u16 bad = *api->m_pDataReg;
    *mask = 0xFF00;
    return bad;
  }
  // One page programmed on every enabled DUT through the CPU-driven cycles; returns the DUTs
  // whose program status failed.
  u16 ProgramCpu(u32 block, u32 page, const std::vector<u8>& data) {
    CeLow();
    Cmd(0x80);
    Address(block, page);
    api->DataWriteBuff8(data.data(), static_cast<u32>(data.size()));
    Cmd(0x10);
    EXPECT_EQ(BusyWait(750), 0) << "program busy";
    return StatusFail();
  }
  void ReadSetup(u32 block, u32 page, u32 column = 0) {
    CeLow();
    Cmd(0x00);
    Address(block, page, column);
    Cmd(0x30);
    EXPECT_EQ(BusyWait(30), 0) << "read busy";
    Cmd(0x00);
  }
  u16 CompareCpu(u32 block, u32 page, const std::vector<u8>& data) {
    ReadSetup(block, page);
    *mask = 0xFF00;
    return api->DataCompareBuff8(data.data(), static_cast<u32>(data.size()));
  }

  // ---- state-machine sequences ----
  // The state machine's address record: each word carries the four DUTs' bytes of one cycle.
  void SmAddress(const u32 block[4], u32 page, bool second) {
    u32 words[5] = {0, 0, 0, 0, 0};
    for (int n = 0; n < 4; ++n) {
      const u32 row = block[n] * kPages + page;
      for (int k = 0; k < 3; ++k) words[2 + k] |= ((row >> (8 * k)) & 0xFF) << (8 * n);
    }
    api->SM_SetNandAddr(words, second);
  }
  void SmAddress(u32 block, u32 page, bool second) {
    const u32 b[4] = {block, block, block, block};
    SmAddress(b, page, second);
  }
  u8 ProgramSm(u32 block, u32 page, const std::vector<u8>& data, bool second) {
    SmAddress(block, page, second);
    api->CopyData2BRAM(data.data(), second, static_cast<u32>(data.size()));
    api->SM_DataWriteBuff8(static_cast<u32>(data.size()), second);
    return api->SM_ProgData_GetResult();
  }
  u8 CompareSm(u32 block, u32 page, const std::vector<u8>& data, bool second) {
    SmAddress(block, page, second);
    api->CopyData2BRAM(data.data(), second, static_cast<u32>(data.size()));
    api->SM_DataCompareBuff8(static_cast<u32>(data.size()), second, true);
    return api->SM_VerData_GetResult();
  }

  sim::Programmer prog;
  NANDHardwareAPI* api = nullptr;
  vreg16_p mask;
};

// Runs f and expects the host's error report with this code (and text, when given).
template <typename F>
void ExpectError(Engine& e, F f, u32 code, const char* text = nullptr) {
  const std::size_t before = e.host().Errors().size();
  EXPECT_THROW(f(), HostError);
  ASSERT_EQ(e.host().Errors().size(), before + 1);
  EXPECT_EQ(e.LastError().code, code);
  EXPECT_EQ(e.LastError().file, "..\\NANDAPI");
  if (text != nullptr) {
    EXPECT_EQ(e.LastError().text, text);
  } else {
    EXPECT_FALSE(e.LastError().has_text) << e.LastError().text;
  }
}

}  // namespace enginetest
