// "HUMAX IP8855E Ubi Style" (0xFD): the layout and blank-page rule of "H4XX UBIFS Style" on a
// device of 64 pages of 2048 + 64 bytes, with
//  - each UBI partition's template page built: a UBI erase-counter header page in standard
//    order (erase counter 0, the sequence number of the partition's first image block);
//  - physical block 0 of every socket a boot block: page 0 carries the socket's boot header,
//    the other pages stay erased;
//  - an 8-bit BCH parity over GF(2^13) per 512-byte sector of every built page, 13 bytes at
//    spare byte 12 + 13s (spare bytes 0..11 stay 0xFF).
// x16 devices get the template pages with their byte pairs swapped; the boot page is not swapped.
//
// Boot header (bytes 0..59 of the boot page, the rest of the main area 0xFF):
//    0  "S453"  1F 0B 0E 0E  0F 0E 00 00  33 00 00 00  05 03 03 01 40 40 01 01
//   24  page address of partition record 1: (PStart + the socket's bad blocks below PStart) x 64,
//       32-bit little-endian
//   28  the same for partition record 2
//   32  16 x FF    48  00 04 00 00    52  8 x FF
#pragma once
#include "bbm/HostServices.h"
#include "schemes/reserve_fs/BBMgr_H4XX_UBIFS.h"

class BBMgr_IP8855E_MICRON_UBI : public BBMgr_H4XX_UBIFS {
 public:
  static constexpr u32 kMainBytes = 2048;
  static constexpr u32 kSpareBytes = 64;
  static constexpr u32 kPageBytes = kMainBytes + kSpareBytes;  // 2112
  static constexpr u32 kPagesPerBlock = 64;
  static constexpr u32 kBootHeaderBytes = 60;
  static constexpr u32 kSectorBytes = 512;
  static constexpr u32 kParityAt = 12;  // spare byte of sector 0's parity
  static constexpr u32 kParityBytes = 13;

  explicit BBMgr_IP8855E_MICRON_UBI(const BB_SCHEME_PARAMS& params);
  ~BBMgr_IP8855E_MICRON_UBI() override;

  // The layout of 0x104 with logical block 1 deselected and the boot block selected; the built
  // template pages, the boot pages and the all-0xFF page.
  void Initialize() override;
  using BBMgr_Skip::BlockNumTranslate;
  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  // Page 0 of the boot block: each socket's boot page; its other pages: none. Other blocks: the
  // blank-page rule.
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  // The maps of 0x104, then each socket's boot header and boot page, the boot block on block 0.
  bool BadBlocksReadNotify() override;

  // The parity of every 512-byte sector of a page's main area into its spare area.
  void CalculateSpareData(const u8* data, u8* spare) override;

  bbm::HostArrays<u8> m_pBootPage;  // per DUT, 2112 bytes
  u8 m_BootHeader[4][kBootHeaderBytes];
  u32 m_BootBlock;  // logical and physical block of the boot block

 private:
  void BuildBootPage(u32 d);
};
