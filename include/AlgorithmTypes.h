// Enumerations shared by the host and every algorithm.
#pragma once
#include "platform/types.h"

class AlgorithmTypes {
 public:
  enum ALGO_TYPE_E : u32 {
    ALGO_TYPE_BASE = 1,
    ALGO_TYPE_FLASH = 2,
    ALGO_TYPE_3 = 3,
    ALGO_TYPE_4 = 4,
    ALGO_TYPE_FLASH64 = 5,
    ALGO_TYPE_6 = 6,
    ALGO_TYPE_8 = 8,
    ALGO_TYPE_9 = 9,
  };
  // The algorithm object lives in the aligned-buffer pool.
  static constexpr u32 ALGO_TYPE_IN_ALIGNED_BUF = 0x80000000u;

  enum DEV_OP_E : u32 {
    IDCHECK = 0,
    BLANKCHECK = 1,
    ERASE = 2,
    PROGRAM = 3,
    PROTECT = 4,
    VERIFY = 5,
    READ = 6,
    BBCHECK = 7,
    PROGRAM_VERIFY = 10,
    READ_VERIFY = 13,
    NO_OP = 23,
  };

  enum ALG_SUPPORT_QUERY_E : u32 {
    ALG_SUPPORT_IMAGE_PAGING = 0,
    ALG_SUPPORT_SUPER_BOOST = 2,
  };

  // Oscillator frequency code written into the timing register.
  enum OSC_FREQ_E : u32 {};
};

enum PROG_API_TYPE_E : u32 {
  PROG_API_TYPE_PROGAPI = 1,
  PROG_API_TYPE_FLASH = 2,
};

// The host's pin numbers. 160-191 are bits 0-31 of the FPGA control register.
enum PIN_NAME_E : int {
  PIN_CE = 8,
  PIN_ADX_BASE = 160,
  PIN_LEGACY_CLE = 164,
  PIN_LEGACY_ALE = 165,
  PIN_LEGACY_WE = 166,
  PIN_LEGACY_OE = 167,
  PIN_LEGACY_SE = 169,
  PIN_ADX_LAST = 191,
};

enum PIN_LEVEL_E : int {
  PIN_LEVEL_LOW = 0,
  PIN_LEVEL_HIGH = 1,
};

// The host's per-sector selection arrays.
enum BLOCK_FLAG_E : int {
  BLKFLAG_ERASE = 0,
  BLKFLAG_PROGRAM = 1,
  BLKFLAG_PROTECT = 2,
};

// Index of an FPGA or board register address handed out by the host.
enum HW_ADDR_E : int {
  HWADDR_DUT0_ADDR = 0,
  HWADDR_DUT1_ADDR = 1,
  HWADDR_DUT2_ADDR = 2,
  HWADDR_DUT3_ADDR = 3,
  HWADDR_CTRL = 4,
  HWADDR_CONFIG = 5,
  HWADDR_DUT_SEL = 6,
  HWADDR_DUT_ADDR_SEL = 7,
  HWADDR_PIN_CTRL = 8,
  HWADDR_BUS_CFG = 9,
  HWADDR_FPGA_VERSION = 12,
  HWADDR_DUT0_RESULT = 13,
  HWADDR_DUT1_RESULT = 14,
  HWADDR_DUT2_RESULT = 15,
  HWADDR_DUT3_RESULT = 16,
  HWADDR_TIMING = 21,
  HWADDR_NAND_MODE = 26,
};

// Host option indexes (HostOptionGet).
enum HOST_OPT_E : int {
  HOST_OPT_BYTE_SWAP = 8,
};

// Mass-storage commands (MassStorageCmd).
enum MS_CMD_E : int {
  MS_CMD_QUERY = 1,
  MS_CMD_ADVANCE = 2,
  MS_CMD_SEEK = 3,
};

// Result of an operation, returned to the host.
enum ALG_RESULT : int {
  ALG_RESULT_OK = 0,
  ALG_RESULT_ABORTED = 1,
  ALG_RESULT_NOT_SUPPORTED = 2,
  ALG_RESULT_BLANKCHECK_FAIL = 3,
  ALG_RESULT_PROGRAM_FAIL = 6,
  ALG_RESULT_PROTECT_FAIL = 7,
  ALG_RESULT_ERASE_FAIL = 10,
  ALG_RESULT_VERIFY_FAIL = 11,
  ALG_RESULT_READ_FAIL = 12,
};

// Codes given to the host's error report.
enum ALG_ERR : u32 {
  ALG_ERR_POOL = 31,
  ALG_ERR_ASSERT = 32,
  ALG_ERR_NOT_SUPPORTED = 33,
  ALG_ERR_BOARD = 37,
  ALG_ERR_VALUE = 39,
  ALG_ERR_RANGE = 40,
  ALG_ERR_IMAGE_SIZE = 41,
  ALG_ERR_NO_MEMORY = 545,
  ALG_ERR_DATA = 552,
  ALG_ERR_GENERAL = 553,
  ALG_ERR_SB_SEEK = 689,
};
