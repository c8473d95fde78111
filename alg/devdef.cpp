#include "alg/devdef.h"

#include "host/lm_alg.h"

namespace {

struct SectorList {
  DEVSECTORS rec[kDevSectors];
};

constexpr SectorList MakeSectors() {
  SectorList list{};
  for (u32 b = 0; b < kDevBlocks; ++b)
    list.rec[b] = {b * kDevBlockBytes, b * kDevBlockBytes + kDevBlockBytes - 1};
  for (u32 j = 0; j < kDevOtpPages; ++j) {
    const u32 first = kDevOtpImageBase + j * kDevPageBytes;
    list.rec[kDevBlocks + j] = {first, first + kDevPageBytes - 1};
  }
  return list;
}

constexpr u32 kPinNotConnected = 0x1F;

constexpr DEVPINS MakePins() {
  DEVPINS pins{};
  for (DEVPIN& pin : pins.pins) pin = {kPinNotConnected, 0};
  struct Entry {
    int index;
    DEVPIN pin;
  };
  constexpr Entry kConnected[] = {
      {0, {0x0C, 1}},     {1, {0xA5, 1}},  {3, {0x100A0, 1}}, {4, {0xA6, 4}},  {5, {0x0F, 1}},
      {7, {0xA7, 4}},     {8, {0xA4, 1}},  {31, {0x20, 4}},   {35, {1, 0x0A}}, {37, {0x21, 4}},
      {39, {1, 0x0A}},    {40, {0x25, 4}}, {41, {0x27, 4}},   {42, {3, 0x0B}}, {43, {0x22, 4}},
      {44, {0x23, 4}},    {45, {0x24, 4}}, {46, {0x26, 4}},   {47, {3, 0x0B}},
  };
  for (const Entry& e : kConnected) pins.pins[e.index] = e.pin;
  return pins;
}

struct OtpSectorList {
  NAND_OTP_Sector rec[kDevOtpPages + 1];
};

// OTP page 2 + i of block 0 is sector 1024 + i.
constexpr OtpSectorList MakeOtpSectors() {
  OtpSectorList list{};
  for (u32 i = 0; i < kDevOtpPages; ++i) list.rec[i] = {kDevBlocks + i, 0, 2 + i, 0};
  return list;
}

constinit SectorList g_sectors = MakeSectors();
constinit OtpSectorList g_otp_sectors = MakeOtpSectors();

}  // namespace

constinit DEVPARMS _parms = {
    .parm_00 = 1,
    .dev_code = 2125,
    .parm_08 = 100,
    .parm_09 = 0,
    .mfr_id = 0xC2,
    .dev_id = 0xF1,
    .data_width = 8,
    .parm_0f = 0,
    .dev_size = (kDevBlocks * kDevPagesPerBlock + kDevOtpPages) * kDevPageBytes,
    .num_sectors = kDevSectors,
    .num_pins = 63,
    .supply_a = 330,
    .supply_b = 800,
    .supply_c = 300,
    .parm_20 = 0,
    .erase_timeout = 30000,
    .prog_timeout = 750,
    .parm_2c = 3,
    .bb_mark_pos = 0x8000,
    .cmd_flags = 0x1,
    .timing_flags = 0,
    .dev_flags = 0x40,
    .parm_40 = {0, 0, 0, 0, 0},
};

constinit DEVPINS _pins = MakePins();

DEVSECTORS (&_sects)[kDevSectors] = g_sectors.rec;

constinit StdNandParamsPins alg_params = {
    {
        kDevBlocks,         // dev_blocks
        kDevBlocks,         // range_blocks
        kDevPagesPerBlock,  // pages_per_block
        20,                 // blk_bad_max
        2048,               // main_words
        64,                 // spare_words
        2,                  // ale_style
        30,                 // read_timeout
        500,                // reset_timeout
    },
    PIN_LEGACY_WE,   // pin_we 0xA6
    PIN_LEGACY_OE,   // pin_oe 0xA7
    PIN_LEGACY_ALE,  // pin_ale 0xA5
    PIN_LEGACY_CLE,  // pin_cle 0xA4
    PIN_CE,          // pin_ce 8
    PIN_LEGACY_SE,   // pin_se 0xA9
    nullptr,         // bbm_param_name: "Bad block handling type"
    0,               // blk_flag_offset
    0,
    0,               // wait_states
    {0, 0},
};

NAND_OTP_Sector (&samOTPSectors)[kDevOtpPages + 1] = g_otp_sectors.rec;

constinit NAND_OTP_Info nandotp_info = {
    .num_otp_sectors = kDevOtpPages,
    .otp_cmd_count = 2,
    .otp_cmds = {0x30, 0x65},
    .otp_flags = 0x2,
    .otp_read_confirm = 0x30,
    .otp_prog_confirm = 0x10,
    .reserved_16 = {},
    .otp_sectors_p = samOTPSectors,
};

HVAlgorithm* AlgoCreate() {
  StdNand* alg = StdNand::CreateObj(&_parms, &_pins, _sects, &alg_params, &nandotp_info, 0, 0, 0,
                                    0, 0, false);
  return alg;  // the HVAlgorithm part, or null
}
