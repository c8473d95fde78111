// The load module's outer frame: the configuration block the OSE loader reads, the
// identification block the host reads, the main process and the start-up handshake through
// which the host obtains the algorithm object and later has it destroyed.
#pragma once
#include "include/FlashAlg.h"
#include "platform/ose.h"
#include "platform/ProgAPI.h"
#include "platform/types.h"

// Catalogue identity of the load module, also the name of its main process.
#define LM_IDENTITY "NAND2125"

// ---- start-up handshake ----

constexpr SIGSELECT LMALG_CONNECT_SIG = 3;
constexpr SIGSELECT LMALG_DESTROY_SIG = 4;

// Host to module: the host object.
struct LmAlgConnectReq {
  SIGSELECT sig_no;
  ProgAPI* progapi_p;
};
// Module to host: the HVAlgorithm part of the algorithm object.
struct LmAlgConnectRsp {
  SIGSELECT sig_no;
  HVAlgorithm* alg_p;
};
// Host to module: destroy the algorithm object. Nothing after the number is read.
struct LmAlgDestroyReq {
  SIGSELECT sig_no;
};
// Module to host: the object is gone.
struct LmAlgDestroyRsp {
  SIGSELECT sig_no;
};

union SIGNAL {
  SIGSELECT sig_no;
  LmAlgConnectReq lmalg_connect_req;
  LmAlgConnectRsp lmalg_connect_rsp;
  LmAlgDestroyReq lmalg_destroy_req;
  LmAlgDestroyRsp lmalg_destroy_rsp;
};

// Entry of the module's main process, started after every static initialiser of the module.
void lm_alg_main();
// Creates the algorithm object and serves the handshake; never returns.
void LmAlgInit();

// Builds this build's algorithm object; its HVAlgorithm part, or null. Defined by the device
// definition.
HVAlgorithm* AlgoCreate();

// ---- static blocks ----

// Load-module configuration block, in a section of its own at the start of the image. Every
// word is stored big-endian.
struct LmConfiguration {
  u32 magic;              // 0x2BAD4ADA
  u32 text_area_size;     // 4096
  u32 text_length;        // bytes of key=value text
  u32 reserved_0c[2];
  u32 load_address;       // the block's own address, relocated by the loader
  u32 reserved_18[3];
  char format_name[32];   // "OSE load module"
  char text[4096];        // key=value lines ended by LF, zero-filled
};
static_assert(sizeof(LmConfiguration) == 4164);

constexpr u32 LM_CONFIG_MAGIC = 0x2BAD4ADA;

// Identification block, in a section of its own between the configuration block and the code;
// the host reads it.
struct AlgoSignature {
  char title[40];   // the module's maker and "Algorithm", zero-padded
  char text[1000];  // LF-separated lines (no LF after the last), zero-filled
};
static_assert(sizeof(AlgoSignature) == 1040);

// Bytes of the identification block's section.
constexpr unsigned kAlgoSignatureSectionBytes = 1052;

extern const LmConfiguration lm_configuration;
extern const AlgoSignature algo_signature;
