#include "alg/devdef.h"

#include <algorithm>
#include <vector>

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

constexpr DEVPARMS kBuildParms = {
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

constexpr StdNandParamsPins kBuildParams = {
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

constexpr NAND_OTP_Info kBuildOtp = {
    .num_otp_sectors = kDevOtpPages,
    .otp_cmd_count = 2,
    .otp_cmds = {0x30, 0x65},
    .otp_flags = 0x2,
    .otp_read_confirm = 0x30,
    .otp_prog_confirm = 0x10,
    .reserved_16 = {},
    .otp_sectors_p = g_otp_sectors.rec,
};

// The 16-bit small-page mark table as loaded: any bit clear in spare word 0.
constexpr u16 kBuildMarkTable[kDefaultBBmarkEntries] = {2, 0, 0, 0, 0, 0, 15};

// Mark-page bits of dev_flags, by page.
constexpr u32 kMarkFirst = 0x40, kMarkSecond = 0x2000, kMarkLastButOne = 0x20, kMarkLast = 0x10;
constexpr u32 kMarkPageBits = kMarkFirst | kMarkSecond | kMarkLastButOne | kMarkLast;

DeviceRecord g_defined;
std::vector<DEVSECTORS> g_device_sectors;
DEVSECTORS* g_active_sectors = g_sectors.rec;

}  // namespace

constinit DEVPARMS _parms = kBuildParms;
constinit DEVPINS _pins = MakePins();
DEVSECTORS (&_sects)[kDevSectors] = g_sectors.rec;
constinit StdNandParamsPins alg_params = kBuildParams;
NAND_OTP_Sector (&samOTPSectors)[kDevOtpPages + 1] = g_otp_sectors.rec;
constinit NAND_OTP_Info nandotp_info = kBuildOtp;

u32 DeviceRecord::MarkPageFlags() const {
  u32 flags = 0;
  for (u32 p : mark_pages) {
    if (p == 0)
      flags |= kMarkFirst;
    else if (p == 1)
      flags |= kMarkSecond;
    else if (p + 2 == pages_per_block)
      flags |= kMarkLastButOne;
    else if (p + 1 == pages_per_block)
      flags |= kMarkLast;
  }
  return flags;
}

DeviceProblem DeviceCheck(const DeviceRecord& d) {
  auto problem = [](const char* field, const std::string& what) {
    return DeviceProblem{field, what};
  };
  if (d.bus_width != 8 && d.bus_width != 16) return problem("bus_width", "must be 8 or 16");
  if (d.main_bytes != 512 && d.main_bytes != 2048 && d.main_bytes != 4096 && d.main_bytes != 8192)
    return problem("main_bytes", "must be 512 (small page), 2048, 4096 or 8192");
  const u32 spare_max = d.LargePage() ? d.main_bytes / 8 : 16;
  if (d.spare_bytes == 0 || d.spare_bytes > spare_max || d.spare_bytes % d.BusBytes() != 0)
    return problem("spare_bytes", "must be " + std::string(d.bus_width == 16 ? "an even number " : "") +
                                      "from " + std::to_string(d.BusBytes()) + " to " +
                                      std::to_string(spare_max) + " for this page size");
  if (d.pages_per_block != 32 && d.pages_per_block != 64 && d.pages_per_block != 128 &&
      d.pages_per_block != 256)
    return problem("pages_per_block", "must be 32, 64, 128 or 256");
  if (d.blocks < 2 || d.blocks > 65536 || static_cast<u64>(d.blocks) * d.pages_per_block > 0x1000000)
    return problem("blocks", "must be from 2 to 65536 (and at most 16M pages in all)");
  if (d.ImageBytes() > 0xFFFFFFFFull)
    return problem("blocks", "the device's image (" + std::to_string(d.ImageBytes()) +
                                 " bytes with the OTP pages) must stay below 4 GiB");
  if (d.id.size() < 2 || d.id.size() > 8)
    return problem("id", "must list 2 to 8 bytes: maker, device, then the extra ID bytes");
  if (d.mark_byte + d.BusBytes() > d.spare_bytes)
    return problem("mark_byte", "must be a spare byte (0 to " +
                                    std::to_string(d.spare_bytes - d.BusBytes()) + ")");
  if (d.mark_byte % d.BusBytes() != 0)
    return problem("mark_byte", "must be even on a 16-bit bus (the mark is a bus word)");
  if (d.mark_pages.empty()) return problem("mark_pages", "must list at least one page");
  for (std::size_t i = 0; i < d.mark_pages.size(); ++i) {
    const u32 p = d.mark_pages[i];
    if (p != 0 && p != 1 && p + 2 != d.pages_per_block && p + 1 != d.pages_per_block)
      return problem("mark_pages", "page " + std::to_string(p) +
                                       " cannot carry the mark (pages 0, 1, " +
                                       std::to_string(d.pages_per_block - 2) + " and " +
                                       std::to_string(d.pages_per_block - 1) + " can)");
    if (std::count(d.mark_pages.begin(), d.mark_pages.end(), p) > 1)
      return problem("mark_pages", "page " + std::to_string(p) + " is listed twice");
  }
  return {};
}

void DeviceDefine(const DeviceRecord& d) {
  g_defined = d;
  _parms = kBuildParms;
  alg_params = kBuildParams;
  nandotp_info = kBuildOtp;
  const bool build_device = d == DeviceRecord{};

  _parms.mfr_id = d.id[0];
  _parms.dev_id = d.id[1];
  _parms.data_width = static_cast<u8>(d.bus_width);
  _parms.dev_size = static_cast<u32>(d.ImageBytes());
  _parms.num_sectors = d.blocks + d.OtpPages();
  _parms.bb_mark_pos = 0x8000 | d.MarkWord();
  _parms.cmd_flags = (kBuildParms.cmd_flags & ~0x11u) | (d.LargePage() ? 0x1u : 0u);
  _parms.dev_flags = (kBuildParms.dev_flags & ~kMarkPageBits) | d.MarkPageFlags();

  alg_params.dev_blocks = d.blocks;
  alg_params.range_blocks = d.blocks;
  alg_params.pages_per_block = d.pages_per_block;
  alg_params.blk_bad_max = std::max<u32>(kBuildParams.blk_bad_max, d.blocks / 50);
  alg_params.main_words = d.main_bytes / d.BusBytes();
  alg_params.spare_words = d.spare_bytes / d.BusBytes();
  alg_params.ale_style = d.AleStyle();

  for (u32 i = 0; i < d.OtpPages(); ++i) samOTPSectors[i] = {d.blocks + i, 0, 2 + i, 0};
  samOTPSectors[d.OtpPages()] = {};

  if (build_device) {
    g_device_sectors.clear();
    g_device_sectors.shrink_to_fit();
    g_active_sectors = _sects;
  } else {
    // Sector addresses count bus words (bytes on an 8-bit bus).
    g_device_sectors.resize(d.blocks + d.OtpPages());
    const u64 block_words = d.BlockBytes() / d.BusBytes();
    const u64 page_words = d.PageBytes() / d.BusBytes();
    for (u32 b = 0; b < d.blocks; ++b)
      g_device_sectors[b] = {static_cast<u32>(b * block_words),
                             static_cast<u32>(b * block_words + block_words - 1)};
    for (u32 j = 0; j < d.OtpPages(); ++j) {
      const u64 first = d.blocks * block_words + j * page_words;
      g_device_sectors[d.blocks + j] = {static_cast<u32>(first),
                                        static_cast<u32>(first + page_words - 1)};
    }
    g_active_sectors = g_device_sectors.data();
  }

  // A 16-bit small-page device reads its mark through the mark table, whose entries count bus
  // words from the start of the spare area.
  if (d.bus_width == 16 && !d.LargePage()) {
    const u32 w = d.MarkWord();
    _parms.bb_mark_pos = 0x8000;
    u16 table[kDefaultBBmarkEntries] = {};
    table[w] = 2;
    table[std::max<u32>(6, w + 1)] = 15;
    DefineDefaultBBmark16BitSmallPage(table);
  } else {
    DefineDefaultBBmark16BitSmallPage(kBuildMarkTable);
  }
}

const DeviceRecord& DeviceDefined() { return g_defined; }

DEVSECTORS* DeviceSectors() { return g_active_sectors; }

HVAlgorithm* AlgoCreate() {
  StdNand* alg = StdNand::CreateObj(&_parms, &_pins, DeviceSectors(), &alg_params, &nandotp_info,
                                    0, 0, 0, 0, 0, false);
  return alg;  // the HVAlgorithm part, or null
}
