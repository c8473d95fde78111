// The paged-operation interface, the 64-bit device tables, and FlashAlg64 that joins them with
// FlashAlg. Its defaults report "not supported" like FlashAlg's.
#pragma once
#include "include/FlashAlg.h"

// The window of the host's image that one paged call covers.
struct ImagePageInfo {
  u8* beg_data_p;      // first byte of the window in memory
  u8* end_data_p;      // last valid byte (inclusive)
  u32 img_offset_lo;   // image byte offset of the window, low word
  u32 beg_block;       // first logical block of the call
  u32 num_blocks;
  u8 ipi_flag0;        // host values, not read
  u8 ipi_flag1;
  u16 ipi_flag2;
  u16 ipi_flag3;
  u8 ipi_flag4;
  u32 img_offset_hi;
  u32 page_mode;       // 4 allows Super-Boost
  u32 ipi_reserved;
  u64 sb_img_offset;   // Super-Boost stream start; all ones = use the window's offset

  u64 ImgOffset() const { return (static_cast<u64>(img_offset_hi) << 32) | img_offset_lo; }
};

class AlgImagePaging : public AlgorithmTypes {
 public:
  virtual ~AlgImagePaging() = default;
  virtual ALG_RESULT Program(ImagePageInfo& window) = 0;
  virtual ALG_RESULT Verify(ImagePageInfo& window) = 0;
  virtual ALG_RESULT VerifySecProt() = 0;
  virtual ALG_RESULT Read(ImagePageInfo& window) = 0;
  virtual bool IsSupported(ALG_SUPPORT_QUERY_E q, void** out) {
    if (out != nullptr) *out = nullptr;
    return q == ALG_SUPPORT_IMAGE_PAGING;
  }
};

class Alg64 {
 public:
  Alg64() : m_pDevSectorGroups(nullptr), m_pDevParms64(nullptr) {}
  virtual DEVSECTORGROUPS* GetDevSectorGroups() { return m_pDevSectorGroups; }
  virtual DEVPARMS_64* GetDevParms64() { return m_pDevParms64; }
  virtual ~Alg64() = default;

  DEVSECTORGROUPS* m_pDevSectorGroups;
  DEVPARMS_64* m_pDevParms64;
};

#define FLASHALG64_NOT_SUPPORTED() FLASHALG_NOT_SUPPORTED(m_pFlashProgAPI, "include\\FlashAlg64")

class FlashAlg64 : public AlgImagePaging, public FlashAlg, public Alg64 {
 public:
  FlashAlg64(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors)
      : AlgImagePaging(), FlashAlg(parms, pins, sectors), Alg64() {}

  using AlgImagePaging::Program;
  using AlgImagePaging::Read;
  using AlgImagePaging::Verify;
  using FlashAlg::Program;
  using FlashAlg::Read;
  using FlashAlg::Verify;

  // The family's type alone, without the placement bit.
  u32 AlgoTypeGet() override { return m_AlgoType & 0xFFFF; }

  void PowerUp() override { FLASHALG64_NOT_SUPPORTED(); }
  void PowerDown() override { FLASHALG64_NOT_SUPPORTED(); }
  bool IDCheck() override { FLASHALG64_NOT_SUPPORTED(); return false; }
  ALG_RESULT BlankCheck() override { FLASHALG64_NOT_SUPPORTED(); return ALG_RESULT_NOT_SUPPORTED; }
  ALG_RESULT Erase() override { FLASHALG64_NOT_SUPPORTED(); return ALG_RESULT_NOT_SUPPORTED; }
  ALG_RESULT Protect() override { FLASHALG64_NOT_SUPPORTED(); return ALG_RESULT_NOT_SUPPORTED; }
  int Function1(void*, int) override { FLASHALG64_NOT_SUPPORTED(); return 0; }
  int Function2(void*, int) override { FLASHALG64_NOT_SUPPORTED(); return 0; }
  int Function3(void*, int) override { FLASHALG64_NOT_SUPPORTED(); return 0; }
  int Op1(void*, int) override { FLASHALG64_NOT_SUPPORTED(); return 0; }
  int Op2(void*, int) override { FLASHALG64_NOT_SUPPORTED(); return 0; }
  int Op3(void*, int) override { FLASHALG64_NOT_SUPPORTED(); return 0; }
  int EraseBlock(int) override { FLASHALG64_NOT_SUPPORTED(); return 0; }
  int ProgramBlock(int) override { FLASHALG64_NOT_SUPPORTED(); return 0; }
  int ProtectBlock(int) override { FLASHALG64_NOT_SUPPORTED(); return 0; }

  ALG_RESULT Program(ImagePageInfo&) override { FLASHALG64_NOT_SUPPORTED(); return ALG_RESULT_NOT_SUPPORTED; }
  ALG_RESULT Verify(ImagePageInfo&) override { FLASHALG64_NOT_SUPPORTED(); return ALG_RESULT_NOT_SUPPORTED; }
  ALG_RESULT VerifySecProt() override { FLASHALG64_NOT_SUPPORTED(); return ALG_RESULT_NOT_SUPPORTED; }
  ALG_RESULT Read(ImagePageInfo&) override { FLASHALG64_NOT_SUPPORTED(); return ALG_RESULT_NOT_SUPPORTED; }
  virtual ALG_RESULT ReadSecProt() { FLASHALG64_NOT_SUPPORTED(); return ALG_RESULT_NOT_SUPPORTED; }

  ~FlashAlg64() override = default;
};
