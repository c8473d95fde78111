// Where the simulated controller board puts its registers on the board bus.
#pragma once
#include "platform/types.h"

namespace sim::map {

// FPGA window: the 64 KiB page of the control register and the buffer RAM above it.
constexpr hwaddr_t kFpgaBase = 0xF8000000;
constexpr u32 kFpgaWindow = 0x20000;

// Registers the host hands out (HWAddrGet and the port getters), offsets in the FPGA page.
constexpr hwaddr_t kDutAddr0 = kFpgaBase + 0x00;     // 4 x 16-bit, one per DUT
constexpr hwaddr_t kScope = kFpgaBase + 0x0C;        // DUT-select page + 0xC
constexpr hwaddr_t kCtrl = kFpgaBase + 0x10;         // 32-bit
constexpr hwaddr_t kConfig = kFpgaBase + 0x14;
constexpr hwaddr_t kDutSel = kFpgaBase + 0x16;
constexpr hwaddr_t kDutAddrSel = kFpgaBase + 0x18;
constexpr hwaddr_t kBusCfg = kFpgaBase + 0x1A;
constexpr hwaddr_t kPinCtrl = kFpgaBase + 0x1C;      // 32-bit
constexpr hwaddr_t kFpgaVersion = kFpgaBase + 0x20;  // 32-bit: version, revision in 24-31
constexpr hwaddr_t kTiming = kFpgaBase + 0x24;       // 32-bit
constexpr hwaddr_t kNandMode = kFpgaBase + 0x28;
constexpr hwaddr_t kDutResult0 = kFpgaBase + 0x30;   // 4 x 16-bit
constexpr hwaddr_t kGangDataPort = kFpgaBase + 0x40;
constexpr hwaddr_t kSingleDataPort = kFpgaBase + 0x42;
constexpr hwaddr_t kCompData = kFpgaBase + 0x44;
constexpr hwaddr_t kCompMask = kFpgaBase + 0x46;
constexpr hwaddr_t kAux = kFpgaBase + 0x48;

// The processor's internal memory map (upper half of SPR 638) and its memory controller.
constexpr int kSprImmr = 638;
constexpr hwaddr_t kImmrBase = 0xFF000000;
constexpr hwaddr_t kCs0Base = kImmrBase + 0x100;
constexpr hwaddr_t kCs0Option = kImmrBase + 0x104;
constexpr hwaddr_t kCs3Base = kImmrBase + 0x118;
constexpr hwaddr_t kCs3Option = kImmrBase + 0x11C;
constexpr u32 kFpgaChipSelect = 0xFA400000;  // base-register match for the FPGA chip select

}  // namespace sim::map
