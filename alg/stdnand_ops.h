// Bus helpers shared by StdNand's erase, program, verify, blank-check and read sources.
#pragma once
#include "alg/stdnand.h"
#include "bbm/BadBlockMgr.h"
#include "platform/types.h"

namespace stdnand_ops {

extern const char kFile[];

// NAND commands.
constexpr u8 kCmdRead = 0x00;
constexpr u8 kCmdReadConfirm = 0x30;
constexpr u8 kCmdProgram = 0x80;
constexpr u8 kCmdProgramConfirm = 0x10;
constexpr u8 kCmdErase = 0x60;
constexpr u8 kCmdEraseConfirm = 0xD0;
constexpr u8 kCmdStatus = 0x70;
constexpr u8 kCmdSetFeatures = 0xEF;
constexpr u8 kCmdGetFeatures = 0xEE;
constexpr u8 kFeatureOnChipEcc = 0x90;

// DEVPARMS cmd_flags
constexpr u32 kCmdLargePage = 0x11;
constexpr u32 kCmdLargePageIrq = 0x10;  // also the 30h confirm when a read command is repeated
constexpr u32 kCmdStatusEachPage = 0x1000;
// DEVPARMS timing_flags
constexpr u32 kTimingResetAfterErase = 0x8;
constexpr u32 kTimingDieResetAfterVerify = 0x10;
// DEVPARMS dev_flags
constexpr u32 kDevEraseThroughBBM = 0x1;
constexpr u32 kDevRepeatCmds = 0x2;
constexpr u32 kDevForceStd = 0x4;
constexpr u32 kDevSubtractStartBlk = 0x1000;
constexpr u32 kDevVerifyReadIrq = 0x40000000;

// m_ucFirstCallFlags
constexpr u8 kFirstProgram = 0x1;
constexpr u8 kFirstVerify = 0x2;

// Host socket states and access modes.
constexpr int kSktStateActive = 1;
constexpr int kSktStateDisabled = 4;
constexpr int kSktAccessGang = 1;
constexpr int kSktAccessSingle = 2;

// A die block of a DUT that has no block for the logical block.
constexpr u32 kNoBlock = 0xFFFFFFFFu;

constexpr u32 kUnlimitedBits = 0x0FFFFFFF;

void Post(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Command(StdNand& n, u8 cmd);
void Address(StdNand& n, u8 addr);
void CeHigh(StdNand& n);
void CeLow(StdNand& n);
void CePulse(StdNand& n);
// The CPU-driven paths: forced by dev_flags 0x4 or no accelerated FPGA.
bool CpuPath(StdNand& n);
u32 NumDies(StdNand& n);
void DieRange(StdNand& n, u32 die, u32& first, u32& last);
u32 BusBytes(StdNand& n);
// Bus word j of a page buffer in device byte order.
u16 BusWord(StdNand& n, const u8* data, u32 j);
// DUTs that have a block (die block not kNoBlock).
u8 BlockDuts(const u32 dieBlock[4]);
// Die blocks with kNoBlock replaced by 0, for address cycles of DUTs that take no part.
void SafeBlocks(const u32 dieBlock[4], u32 out[4]);
// The DUT selection of a page: CheckDutlife's answer narrowed to the DUTs with a block;
// 0 none, 0xFF all active DUTs, else the mask for SetDutsState.
u8 Narrow(u8 life, u8 blockDuts);
// Compare set-up of a status read: ready, write-protect (1) and fail (0) bits.
void SetStatusCompare(StdNand& n);
// Up to polls reads of the data port until no DUT mismatches; 70h again before each further
// poll with dev_flags 0x2. Returns the mismatching DUTs.
u8 PollStatus(StdNand& n, u32 polls, u32 delay);
// CPU-driven status of the last page program.
u8 CpuProgStatus(StdNand& n);
// The status of a CPU-driven page program of page p of logical block b, reported as a program
// failure of that page: 0, or 6 when the host answers stop.
int JudgeCpuPage(StdNand& n, u32 b, u32 p);
// The page read of the CPU-driven verify on every enabled DUT; false when it failed.
bool VerifyReadPage(StdNand& n, u32 b, const u32 dieBlock[4], u32 p);
void CheckImageMark(StdNand& n, u32 words, u8* data[4], BadBlockMgr::DATA_MODE_E mode, u32 b,
                    u32 p);

}  // namespace stdnand_ops
