// The device definition of this build: a 1 Gbit x8 NAND of 1024 blocks of 64 pages of
// 2048 + 64 bytes, with 30 OTP pages, maker ID 0xC2, device ID 0xF1.
#pragma once
#include "alg/stdnand.h"
#include "include/DevTables.h"

constexpr u32 kDevBlocks = 1024;
constexpr u32 kDevPagesPerBlock = 64;
constexpr u32 kDevPageBytes = 2048 + 64;
constexpr u32 kDevBlockBytes = kDevPagesPerBlock * kDevPageBytes;
constexpr u32 kDevOtpPages = 30;
constexpr u32 kDevSectors = kDevBlocks + kDevOtpPages;
constexpr u32 kDevOtpImageBase = kDevBlocks * kDevBlockBytes;

extern DEVPARMS _parms;
extern DEVPINS _pins;
// Block sectors, then the OTP pages.
extern DEVSECTORS (&_sects)[kDevSectors];
extern StdNandParamsPins alg_params;
extern NAND_OTP_Info nandotp_info;
// One record per OTP page and a closing all-zero record.
extern NAND_OTP_Sector (&samOTPSectors)[kDevOtpPages + 1];
