#include "schemes/reserve_fs/BBMgr_HUMAXUBI.h"

#include <cstring>

#include "ecc/RBA_SpareECC.h"

namespace {
const char kFile[] = "BBMgr_HUMAXUBI";
}  // namespace

BBMgr_HUMAXUBI::BBMgr_HUMAXUBI(const BB_SCHEME_PARAMS& params)
    : BBMgr_H4XX_UBIFS(Options{kFile, "BBMgr_HUMAXUBI", kTemplateStride, SPARE_END_ASSERT},
                       params) {}

BBMgr_HUMAXUBI::~BBMgr_HUMAXUBI() {}

void BBMgr_HUMAXUBI::Initialize() {
  // The parity of every sector has to fit its 16 spare bytes.
  const u32 sectors = m_mainarea_sz_bytes / kSectorBytes;
  if (sectors == 0 || m_mainarea_sz_bytes % kSectorBytes != 0 ||
      m_spare_sz_bytes < sectors * kSpareBytesPerSector)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
               "Built UBI pages need 16 spare bytes per 512 main bytes.");
  InitializeLayout();
  const u32 p = PageBytes();
  BuildTemplatePages(UbiEcHeader::Order::WordReversed, p, u64{p} * m_pages_per_blk, true);
  FinishLayout();
}

void BBMgr_HUMAXUBI::CalculateSpareData(const u8* data, u8* spare) {
  const u32 sectors = m_mainarea_sz_bytes / kSectorBytes;
  u8 message[kSectorBytes + kParityAt];
  std::memset(message + kSectorBytes, 0xFF, kParityAt);
  for (u32 s = 0; s < sectors; ++s) {
    std::memcpy(message, data + s * kSectorBytes, kSectorBytes);
    ecc::nand_calculate_ecc_BRCM_bch(message, spare + s * kSpareBytesPerSector + kParityAt, 14,
                                     4224, 4168, 4, sizeof message, kParityBytes);
  }
}

BB_SCHEME_REGISTER(0xFA, "HUMAX UBI Style", kFile, &BadBlockMgr::New<BBMgr_HUMAXUBI>);
