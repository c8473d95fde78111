// The device definition of this build: a 1 Gbit x8 NAND of 1024 blocks of 64 pages of
// 2048 + 64 bytes, with 30 OTP pages, maker ID 0xC2, device ID 0xF1. DeviceDefine builds the
// same tables for another device record, as the module would be built for that device.
#pragma once
#include <string>
#include <vector>

#include "alg/stdnand.h"
#include "include/DevTables.h"

constexpr u32 kDevBlocks = 1024;
constexpr u32 kDevPagesPerBlock = 64;
constexpr u32 kDevPageBytes = 2048 + 64;
constexpr u32 kDevBlockBytes = kDevPagesPerBlock * kDevPageBytes;
constexpr u32 kDevOtpPages = 30;
constexpr u32 kDevSectors = kDevBlocks + kDevOtpPages;
constexpr u32 kDevOtpImageBase = kDevBlocks * kDevBlockBytes;

// A NAND device the module can be built for. The defaults are this build's device.
struct DeviceRecord {
  u32 main_bytes = 2048;  // 512: small page (00h/50h reads, one column byte); else large page
  u32 spare_bytes = 64;
  u32 pages_per_block = kDevPagesPerBlock;
  u32 blocks = kDevBlocks;
  u32 bus_width = 8;  // 8 or 16
  // READ ID answer: maker, device, then the extra bytes.
  std::vector<u8> id = {0xC2, 0xF1, 0x80, 0x95, 0x02};
  // Factory bad-block mark: spare byte (16-bit bus: first byte of the mark word) and the pages
  // that carry it (any of 0, 1, last but one, last).
  u32 mark_byte = 0;
  std::vector<u32> mark_pages = {0};

  bool operator==(const DeviceRecord&) const = default;

  u32 BusBytes() const { return bus_width / 8; }
  u32 PageBytes() const { return main_bytes + spare_bytes; }
  u64 BlockBytes() const { return static_cast<u64>(pages_per_block) * PageBytes(); }
  bool LargePage() const { return main_bytes > 512; }
  u32 Rows() const { return blocks * pages_per_block; }
  // Row address bytes: two up to 65536 pages, else three.
  u32 RowCycles() const { return Rows() > 0x10000 ? 3 : 2; }
  u32 ColCycles() const { return LargePage() ? 2 : 1; }
  // Address-cycle style: 0 (1 + 2 bytes), 1 (1 + 3), 2 (2 + 2) or 3 (2 + 3).
  u32 AleStyle() const { return (LargePage() ? 2 : 0) + (RowCycles() == 3 ? 1 : 0); }
  u32 OtpPages() const { return kDevOtpPages; }
  u64 OtpImageBase() const { return static_cast<u64>(blocks) * BlockBytes(); }
  u64 ImageBytes() const { return OtpImageBase() + static_cast<u64>(OtpPages()) * PageBytes(); }
  // dev_flags bits of the mark pages.
  u32 MarkPageFlags() const;
  // Spare bus-word offset of the mark.
  u32 MarkWord() const { return mark_byte / BusBytes(); }
};

// What is wrong with a device record: {field name, problem}; empty field when it can be built.
struct DeviceProblem {
  std::string field;
  std::string what;
};
DeviceProblem DeviceCheck(const DeviceRecord& d);

// Rebuilds the device tables (parameter record, NAND parameters, sector list, OTP sectors, the
// 16-bit small-page mark table) for d; AlgoCreate then builds the object for it. The record
// must pass DeviceCheck. DeviceDefine(DeviceRecord{}) gives back this build's tables.
void DeviceDefine(const DeviceRecord& d);
// The record the tables were last built for.
const DeviceRecord& DeviceDefined();
// The sector list AlgoCreate hands over (addresses in bus words): _sects for this build's device.
DEVSECTORS* DeviceSectors();

extern DEVPARMS _parms;
extern DEVPINS _pins;
// Block sectors, then the OTP pages (this build's device).
extern DEVSECTORS (&_sects)[kDevSectors];
extern StdNandParamsPins alg_params;
extern NAND_OTP_Info nandotp_info;
// One record per OTP page and a closing all-zero record.
extern NAND_OTP_Sector (&samOTPSectors)[kDevOtpPages + 1];
