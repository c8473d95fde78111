// "Skip with Segger StorageLayer" (0x136): the image skip-mapped from block 0 as by "Skip Bad
// Blocks". Each page of block 0 carries the storage layer's ECC256 of its eight 256-byte sectors
// in the spare area (three bytes per sector, E1 E0 E2 at offsets 13, 8, 29, 24, 45, 40, 61, 56
// with every 16-bit unit byte-exchanged); every other block is programmed with the devices'
// on-chip ECC on. Laid out for 2048 main and 64 spare bytes per page.
#include <cstring>

#include "bbm/BBMgr_Skip.h"
#include "bbm/ByteOrder.h"
#include "bbm/HostServices.h"
#include "ecc/hamming.h"
#include "include/AlgorithmTypes.h"
#include "platform/debug.h"

namespace {

const char kFile[] = "BBMgr_Segger_StorageLayer";
constexpr u32 kMainBytes = 2048;
constexpr u32 kSectorBytes = 256;
constexpr u32 kSectors = kMainBytes / kSectorBytes;
// Spare offset of each sector's code.
constexpr u32 kEccAt[kSectors] = {13, 8, 29, 24, 45, 40, 61, 56};
// The highest offset reaches spare byte 63.
constexpr u32 kSpareNeeded = 64;
constexpr int kOnChipAll = 0xF;

// The three stored bytes of a code: E1 = bits 8-15, E0 = bits 0-7, E2 = bits 16-23 with its two
// low bits set.
void ECC256_Store(u8 dest[3], u32 ecc) {
  dest[0] = static_cast<u8>(ecc >> 8);
  dest[1] = static_cast<u8>(ecc);
  dest[2] = static_cast<u8>(ecc >> 16 | 3);
}

// The three bytes at r, r + 1, r + 2 of spare, then each aligned 16-bit unit of the four bytes
// from r rounded down to even byte-exchanged.
void PlaceCode(u8* spare, u32 r, const u8 code[3]) {
  const u32 base = r & ~1u;
  u8 unit[4];
  std::memcpy(unit, spare + base, 4);
  std::memcpy(unit + (r - base), code, 3);
  bbm::bytes::SwapPairs(unit, 4);
  std::memcpy(spare + base, unit, 4);
}

class BBMgr_Segger_StorageLayer : public BBMgr_Skip {
 public:
  explicit BBMgr_Segger_StorageLayer(const BB_SCHEME_PARAMS& params) : BBMgr_Skip(params) {
    dbgprintf("BBMgr_Segger_StorageLayer: Ctor\n");
  }
  ~BBMgr_Segger_StorageLayer() override {
    dbgprintf("BBMgr_Segger_StorageLayer: dtor\n");
    m_pPageBuf.Release();
  }

  void Initialize() override {
    BadBlockMgr::Initialize();
    if (m_mainarea_sz_bytes != kMainBytes)
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Current only support 2048 bytes devices.");
    // The codes of sectors 6 and 7 reach spare byte 63.
    if (m_spare_sz_bytes < kSpareNeeded)
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Spare area of 64 bytes needed.");
    // One page buffer: the codes are placed into a copy of the image page.
    if (m_pPageBuf.Empty())
      m_pPageBuf.AllocateOrRaise(m_prog_api_p, m_page_sz_bytes, "Malloc is not successful.\n",
                                 kFile, __LINE__, 0xFF);
    m_pPageBuf.Fill(0xFF);
  }

  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override {
    BBMgr_Skip::PageDataGet(block, page, mode, data, window);
    mode = DATA_MODE_COMMON;
    if (block == 0 && data[0] != nullptr) CaculateEccAndStore(data);
  }

  int QueryExpOnChipECCState(int block) override { return block == 0 ? 0 : kOnChipAll; }

 private:
  // The image page with each sector's code in the spare area; all four pointers to it.
  void CaculateEccAndStore(u8* data[4]) {
    u8* buf = m_pPageBuf.Get();
    std::memcpy(buf, data[0], m_page_sz_bytes);
    u8* spare = buf + m_mainarea_sz_bytes;
    for (u32 i = 0; i < kSectors; ++i) {
      u8 code[3];
      ECC256_Store(code, ecc::StorageLayerEcc256(buf + i * kSectorBytes));
      PlaceCode(spare, kEccAt[i], code);
    }
    for (u32 d = 0; d < kMaxSockets; ++d) data[d] = buf;
  }

  bbm::HostArray<u8> m_pPageBuf;
};

}  // namespace

BB_SCHEME_REGISTER(0x136, "Skip with Segger StorageLayer", "BBMgr_Segger_StorageLayer",
                   &BadBlockMgr::New<BBMgr_Segger_StorageLayer>);
