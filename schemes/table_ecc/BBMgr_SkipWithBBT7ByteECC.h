// "Skip BBT With 7ByteECC" (0x131): x8 devices of 64 pages of 2048 + 64 bytes, the whole device
// skip-mapped from block 0. Every page of the boot blocks 0 and 1 names, per socket, where
// logical blocks 1-3 went; page 0 of blocks 2 and 3 carries the socket's bad-block list. A page
// whose patched bytes differ from the image's gets a new 7-byte code (BCH m 13, t 4, MSB first)
// of bytes 0-519 in bytes 520-526; the rest of every page is the image's.
//
//   boot page   514-516  pages 0-7: first page of logical block 1, 24-bit LE (64 pages a block)
//               517, 518 logical blocks 2 and 3, low 8 bits
//   list page   0 ..     the listed blocks >= 1, 16-bit LE, ascending; entries 256 and on from
//                        byte 528, with a second code of bytes 528-1039 in bytes 1041-1047
//               514-515  the other list block, 16-bit LE
//
// The image carries the markers the power-up read-back looks for: 0xC9 at byte 512 of block 0
// page 0 (its byte 517 then names the list block), BB FF at bytes 512-513 of a list page, and
// 0xFF FF after the last entry.
#pragma once
#include <array>

#include "bbm/BBMgr_Skip.h"
#include "bbm/HostServices.h"

class BBMgr_SkipWithBBT7ByteECC : public BBMgr_Skip {
 public:
  static constexpr u32 kCodeData = 520;  // bytes a code covers
  static constexpr u32 kCodeAt = 520;
  static constexpr u32 kCodeBytes = 7;
  static constexpr u32 kSecondSector = 528;  // list entries 256 and on
  static constexpr u32 kSecondCodeAt = 1041;
  static constexpr u32 kFirstEntries = 256;
  static constexpr u32 kMaxEntries = 512;

  explicit BBMgr_SkipWithBBT7ByteECC(const BB_SCHEME_PARAMS &p);
  ~BBMgr_SkipWithBBT7ByteECC() override;

  void Initialize() override;
  using BBMgr_Skip::BlockNumTranslate;
  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  u32 NumBlocksProgGet() override { return m_dev_blocks; }
  void PageDataGet(u32 block, u32 page, DATA_MODE_E &mode, u8 *data[4],
                   ImagePageInfo &window) override;
  BB_MARK_STYLE_E BB_QueryStyle() override { return BBMARK_TABLE; }
  int BB_TableQueryPage(int index, int &block, int &page) override;
  bool BB_TableAnalyzeResult(int index, u16 *data[4]) override;
  int BB_TableGetNumPages() override { return 5; }
  bool BB_GetBadBlockInfo(u8 *info) override;

  // The 7-byte code of length (at most 520) bytes into code[0..6].
  static void ecc_caculator(const u8 *data, u32 length, u8 *code);

  u8 TableMask() const { return m_byTableMask; }
  u32 TableBlock(u32 dut) const { return m_wTableBlk[dut]; }

 private:
  int CreateBootPage(u32 block, u32 page, u8 *data[4]);
  int CreateBBTablePage(u32 block, u32 page, u8 *data[4]);
  void BBT_PageAnalyzeResult();

  std::array<u8, 4> m_bTableFound{};
  u8 m_byTableMask = 0;
  bbm::HostArrays<u8> m_pPageBuf;
  bbm::HostArray<u8> m_BBInfo;
  std::array<u16, 4> m_wTableBlk{};
  bbm::HostArrays<u16> m_pReadBuf;  // one bus word per byte, as read
};
