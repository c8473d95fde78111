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

// FPGA state machine, page RAM and Super-Boost registers, offsets from kFpgaBase.
constexpr u32 kSmCtrlOff = 0x80;
constexpr u32 kSmCountOff = 0x84;
constexpr u32 kSmStartOff = 0x88;
constexpr u32 kSmCompQOff = 0x8C;
constexpr u32 kSmSwitchMaskOff = 0x90;  // three registers
constexpr u32 kPinFuncOff = 0xA0;
constexpr u32 kBitErrOff = 0xA4;
constexpr u32 kExtPinOff = 0xA8;
constexpr u32 kBusyWaitOff = 0xAC;
constexpr u32 kSbXferOff = 0xB0;
constexpr u32 kMsBramAddrOff = 0x250;
constexpr u32 kPageRam1Off = 0x10000;    // first page buffer, 0x2000 bytes
constexpr u32 kAddrBlockOff = 0x12000;   // NAND address words; the second set 8 words further
constexpr u32 kPageRam2Off = 0x14000;    // second page buffer (revision 4 and up), 0x2000 bytes
constexpr u32 kErrRecordsOff = 0x16000;  // 255 per-sector bit-error records
constexpr u32 kSbPageRamOff = 0x18000;   // Super-Boost page RAM ring
constexpr u32 kSbPageRamSize = 0x4800;
constexpr u32 kPageRamSize = 0x2000;
constexpr u32 kAddrBlockSize = 0x2000;
constexpr u32 kErrRecordsSize = 255 * 4;

// Fixed controller-board addresses.
constexpr hwaddr_t kFreeCounter = 0xFA20099C;   // 16-bit free-running counter
constexpr hwaddr_t kMsRegsBase = 0xFA800200;    // mass-storage registers
constexpr u32 kMsRegsSize = 0x60;
constexpr hwaddr_t kMsCtrl = 0xFA800218;        // mass-storage control/status
constexpr hwaddr_t kMsLength0 = 0xFA800228;     // Super-Boost transfer length
constexpr hwaddr_t kMsLength1 = 0xFA800240;
constexpr hwaddr_t kSbPageRamCpu = 0xFA824000;  // the Super-Boost page RAM as the CPU sees it

// The processor's internal memory map (upper half of SPR 638) and its memory controller.
constexpr int kSprImmr = 638;
constexpr hwaddr_t kImmrBase = 0xFF000000;
constexpr hwaddr_t kCs0Base = kImmrBase + 0x100;
constexpr hwaddr_t kCs0Option = kImmrBase + 0x104;
constexpr hwaddr_t kCs3Base = kImmrBase + 0x118;
constexpr hwaddr_t kCs3Option = kImmrBase + 0x11C;
constexpr u32 kFpgaChipSelect = 0xFA400000;  // base-register match for the FPGA chip select

}  // namespace sim::map
