// "Skip ECC BL" (0x105): the image in 16 QMP partitions, each absorbing its own bad blocks; the
// boot page (logical block 0, page 0) is patched per socket for the target's boot loader:
//   0-7        image bytes
//   8-39       boot map: entry i = low 8 bits of the socket's block for logical block i + 1
//              (0xFF where a block has no partition)
//   40-2047    image bytes
//   2048 + 4j  SmartMedia 3-byte Hamming code (complemented) of page bytes 256j .. 256j + 255,
//              j = 0..7, each followed by 0xFF
//   2080-2111  0xFF
// Laid out for a 2048-byte main area and 64 spare bytes (1024 + 32 words on a 16-bit bus).
#include <cstring>

#include "bbm/EccGen.h"
#include "bbm/HostServices.h"
#include "platform/debug.h"
#include "schemes/partition/QMPPartitionMap.h"

namespace {

constexpr const char* kFile = "BBMgr_Skip_ECC_BL";

constexpr u32 kMainBytes = 2048;
constexpr u32 kSpareBytes = 64;
constexpr u32 kBootMapEntries = 33;
constexpr u32 kBootMapBytes = 34;
constexpr u32 kBootMapAt = 8;
constexpr u32 kBootMapCopied = 32;
constexpr u32 kEccUnit = 256;
constexpr u32 kEccUnits = kMainBytes / kEccUnit;
constexpr u32 kEccStep = 4;  // spare bytes per unit: three code bytes and one 0xFF
constexpr u32 kPageBufExtra = 100;

PartitionMap::Options MapOptions() {
  PartitionMap::Options o;
  o.file = kFile;
  o.end_check = PartitionMap::END_BEYOND;
  o.select = PartitionMap::SELECT_PADS;
  o.capacity_text = PartitionMap::CAPACITY_SKT;
  return o;
}

class BBMgr_Skip_ECC_BL : public QMPPartitionMap {
 public:
  explicit BBMgr_Skip_ECC_BL(const BB_SCHEME_PARAMS& params)
      : QMPPartitionMap(params, MapOptions()) {}
  ~BBMgr_Skip_ECC_BL() override {
    dbgprintf("BBMgr_Skip_ECC_BL: dtor\n");
    m_BootMap.Release();
    m_PageBuf.Release();
  }

  void Initialize() override {
    // The boot map and the code places are those of a 2048 + 64-byte page.
    if (m_mainarea_sz_bytes != kMainBytes || m_spare_sz_bytes != kSpareBytes)
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Boot page needs 2048 + 64 bytes per page.");
    BadBlockMgr::Initialize();
    m_map.Initialize();
    if (m_dev_word_bits != 8 && m_dev_word_bits != 16)
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, SpecialBBmarkTable::WIDTH_NIETHER);
    for (u32 d = 0; d < kMaxSockets; ++d) {
      if (m_BootMap[d] == nullptr)
        m_BootMap.At(d).AllocateOrRaise(m_prog_api_p, kBootMapBytes,
                                        "Cannot allocate the boot maps", kFile, __LINE__, 0xFF);
      if (m_PageBuf[d] == nullptr)
        m_PageBuf.At(d).AllocateOrRaise(m_prog_api_p, m_page_total_bytes + kPageBufExtra,
                                        "Cannot allocate the boot page buffers", kFile, __LINE__,
                                        0xFF);
    }
  }

  bool HasSpecialBBmark() override { return false; }
  u16* GetSpecialBBmark() override { return nullptr; }

  bool BadBlocksReadNotify() override {
    const bool stop = BadBlockMgr::BadBlocksReadNotify();
    if (!stop) MapBlocks();
    for (u32 i = 0; i < kBootMapEntries; ++i) {
      u32 phys[4];
      m_map.BlockNumTranslate(i + 1, phys);
      for (u32 d = 0; d < kMaxSockets; ++d) m_BootMap[d][i] = static_cast<u8>(phys[d]);
    }
    return stop;
  }

  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override {
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    mode = DATA_MODE_COMMON;
    if (block != 0 || page != 0) return;
    const u8* image = data[0];
    mode = DATA_MODE_PER_DUT;
    for (u32 d = 0; d < kMaxSockets; ++d) {
      u8* p = m_PageBuf[d];
      std::memset(p, 0xFF, m_page_total_bytes);
      std::memcpy(p, image, kMainBytes);
      std::memcpy(p + kBootMapAt, m_BootMap[d], kBootMapCopied);
      for (u32 j = 0; j < kEccUnits; ++j) {
        u8* ecc = p + kMainBytes + kEccStep * j;
        SmartMediaEcc21(p + kEccUnit * j, ecc, ecc + 1, ecc + 2);
      }
      data[d] = p;
    }
  }

 private:
  bbm::HostArrays<u8> m_BootMap;
  bbm::HostArrays<u8> m_PageBuf;
};

}  // namespace

BB_SCHEME_REGISTER(0x105, "Skip ECC BL", kFile, &BadBlockMgr::New<BBMgr_Skip_ECC_BL>);
