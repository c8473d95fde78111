// "HUMAX UBI Style" (0xFA): the layout and blank-page rule of "H4XX UBIFS Style", with each UBI
// partition's template page built instead of read from the image header: a UBI erase-counter
// header page (erase counter 0, the image's own sequence number) in the word-reversed order the
// image carries its headers in, its main area otherwise 0xFF, and a 4-bit BCH parity per
// 512-byte sector in the spare area. Image pages pass unchanged.
//
// Spare area of a built page, per 512-byte sector s:
//   16s .. 16s + 8    0xFF
//   16s + 9 .. + 15   BCH-14/4 parity of the sector's 512 bytes followed by those nine 0xFF
// x16 devices get the whole built page, parity included, with its byte pairs swapped.
#pragma once
#include "schemes/reserve_fs/BBMgr_H4XX_UBIFS.h"

class BBMgr_HUMAXUBI : public BBMgr_H4XX_UBIFS {
 public:
  static constexpr u32 kSectorBytes = 512;
  static constexpr u32 kSpareBytesPerSector = 16;
  static constexpr u32 kParityAt = 9;  // in a sector's 16 spare bytes
  static constexpr u32 kParityBytes = 7;

  explicit BBMgr_HUMAXUBI(const BB_SCHEME_PARAMS& params);
  ~BBMgr_HUMAXUBI() override;

  // The layout of 0x104, then the built template pages and the all-0xFF page.
  void Initialize() override;

  // The parity of every 512-byte sector of a page's main area into its spare area.
  void CalculateSpareData(const u8* data, u8* spare) override;
};
