#include "schemes/table_ecc/NFCTablePage.h"

#include <cstdio>
#include <cstring>

#include "bbm/ByteOrder.h"
#include "schemes/table_ecc/GMPFPartitionMap.h"

LinBBT::Layout NFCTablePage::Layout() {
  LinBBT::Layout l;
  l.sig_offset = 512;
  l.version_offset = 516;
  l.ff_offset = 517;
  l.ff_count = 2;
  l.sector_bytes = 512;
  l.sector_gap = kSectorBytes - 512;
  return l;
}

bool NFCTablePage::HasMainSignature(const u8* page) {
  static constexpr u8 kMain[6] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};
  return page != nullptr && std::memcmp(page + 512, kMain, sizeof kMain) == 0;
}

// The encoder against the stored ECC of the empty table in bytes 519.. of sector 0.
void NFCTablePage::SelfCheck(const u8* page, const u8* expected, const Trace& trace) {
  u8 sector[kSectorBytes];
  std::memcpy(sector, page, kSectorBytes);
  sector[kEccOffset] = 0xFF;
  u8 ecc[kEccBytes];
  std::memset(ecc, 0xFF, sizeof ecc);
  m_opt.ecc(sector, ecc, 0);
  if (trace.self_check) trace.self_check(ecc);
  for (u32 i = 0; i < m_opt.ecc_bytes; ++i) {
    if (ecc[i] == expected[i]) continue;
    char line[64];
    std::snprintf(line, sizeof line, "BB-TABLE ECC Calculation Error! %X %X %X ", i, expected[i],
                  ecc[i]);
    m_mgr.m_prog_api_p->EvtLogPost(line);
    m_mgr.m_prog_api_p->ExceptionRaise(ALG_ERR_DATA, __LINE__, m_opt.file,
                                       "Bbt0 Signature has wrong ECC value.");
  }
}

u8* NFCTablePage::Build(u32 dut, bool main, u32 sectors, const Trace& trace) {
  u8* page = m_bbt.Page(dut);
  if (page == nullptr) return nullptr;
  FlashProgAPI* api = m_mgr.m_prog_api_p;
  const u32 bytes = m_mgr.m_page_sz_bytes;
  if (static_cast<u64>(sectors) * kSectorBytes > bytes)
    api->ExceptionRaise(ALG_ERR_GENERAL, __LINE__, m_opt.file,
                        "Bad block table page does not fit the page.");
  const u8* expected = main ? m_opt.empty_ecc_main : m_opt.empty_ecc_mirror;
  if (m_opt.ecc == nullptr || m_opt.ecc_bytes == 0 || m_opt.ecc_bytes > kEccBytes ||
      (m_opt.self_check && expected == nullptr))
    api->ExceptionRaise(ALG_ERR_GENERAL, __LINE__, m_opt.file,
                        "Bad block table page ECC is not configured.");

  // Bytes 512..527 of the empty table, then the encoder check on them.
  static constexpr u8 kTail[2][7] = {{0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF},
                                     {0x31, 0x74, 0x62, 0x42, 0x01, 0xFF, 0xFF}};
  std::memcpy(page + 512, kTail[main ? 0 : 1], 7);
  if (m_opt.self_check) {
    std::memcpy(page + kEccOffset, expected, m_opt.ecc_bytes);
    SelfCheck(page, expected, trace);
    if (!m_opt.keep_constants) std::memset(page + kEccOffset, 0xFF, kEccBytes);
  }

  m_bbt.BuildPage(dut, main, trace.added);

  using bbm::bytes::PairSwap;
  const u32 word = m_mgr.m_dev_word_size;
  if (m_opt.swap == SWAP_BEFORE_ECC && bbm::bytes::PairSwapApplies(PairSwap::On16Bit, word, api))
    bbm::bytes::SwapPairs(page, bytes);
  for (u32 s = 0; s < sectors; ++s) {
    u8 ecc[kEccBytes];
    std::memset(ecc, 0xFF, sizeof ecc);
    m_opt.ecc(page, ecc, static_cast<int>(s * kSectorBytes));
    std::memcpy(page + s * kSectorBytes + kEccOffset, ecc, m_opt.ecc_bytes);
    if (trace.sector) trace.sector(s, page + s * kSectorBytes + kEccOffset);
  }
  if (m_opt.swap == SWAP_AFTER_ECC_UNLESS_HOST &&
      bbm::bytes::PairSwapApplies(PairSwap::On16BitUnlessHost, word, api))
    bbm::bytes::SwapPairs(page, bytes);
  return page;
}
