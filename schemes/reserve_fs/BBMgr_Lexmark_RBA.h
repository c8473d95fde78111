// "Lexmark RBA style" (0xDE): every block keeps its number; each listed bad block is replaced by
// a block of the reserved area at the top of the device, X - 1, X - 2, ... in list order.
//
// Device layout, N device blocks, R reserved blocks (at most 64), X the next reserve block:
//   0 .. N - R - 1    the image at its own numbers, bad blocks on their replacements
//   N - R .. N - 1    the reserve (not selected for programming)
// Block 0 page 0 (the record) carries the identity and geometry as 32-bit fields over the image's
// bytes; the list page (page 30 of 512-byte pages from byte 0, page 63 of 2048-byte pages from
// byte 1024) carries one 32-bit entry bad x 65536 + replacement per listed block. Both in the
// job's swap mode: 1 b2 b3 b0 b1, 2 little-endian, other values big-endian.
// Each sector (record: page bytes 0 .. 511; list: the 512 bytes from the list's start) has a
// 16-byte spare slot: 00, the low byte of its CRC-16/MCRF4XX, two image bytes, then its 24-bit
// bit-address code three times, both computed over the sector with each 4-byte group reversed.
// With "bad block detection" on, the bad blocks are read back from the list page.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/HostServices.h"
#include "platform/types.h"

// The 24-bit bit-address code E and the low byte of the CRC-16/MCRF4XX of a 512-byte sector,
// both over its working copy W (every group of four bytes reversed). E: bits 0 .. 11 the XOR of
// the 12-bit bit addresses (byte x 8 + bit) of W's one bits, bits 16 .. 27 the XOR of their
// complements.
void GenerateECCandCRC_512(const u8* data, u32* ecc, u8* crcLow);

class BBMgrLexmarkRBA : public BadBlockMgr {
 public:
  explicit BBMgrLexmarkRBA(const BB_SCHEME_PARAMS& params);
  ~BBMgrLexmarkRBA() override;

  void Initialize() override;
  void BlockNumTranslate(u32 block, u32 phys[4]) override;
  u32 NumBlocksProgGet() override;
  u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  bool BadBlocksReadNotify() override;
  BB_MARK_STYLE_E BB_QueryStyle() override { return BBMARK_TABLE; }
  int BB_InitialHandleBBMark() override;
  int BB_TableQueryPage(int index, int& block, int& page) override;
  bool BB_TableAnalyzeResult(int index, u16* data[4]) override;
  int BB_TableGetNumPages() override { return 1; }
  bool BB_GetBadBlockInfo(u8* info) override;
  u32 ErrorBitsAllowedPerSector(int block) override;
  u32 TotallyErrorBitsAllowedInBlock(int block) override;

  // The chain of replacements from block on each socket (start has no effect).
  void BlockNumTranslate(u32 block, u32 phys[4], u32 start);

  // Block 0 page of the list.
  u32 ListPage() const { return m_mainarea_sz_bytes == 512 ? 30 : 63; }
  // Byte offset of the list in its page.
  u32 ListOffset() const { return m_mainarea_sz_bytes == 512 ? 0 : 1024; }

  static constexpr u32 kMaxReserved = 64;     // entries the read-back examines
  static constexpr u32 kRecordListAt = 176;   // the list in the record buffer

  u32 m_LexReservedBlocks;
  u32 m_LexNextReserved;
  u32 m_LexSwapMode;
  bbm::HostArrays<u8> m_pLexRecord;
  bbm::HostArrays<u32> m_pLexRepl;
  u32 m_LexMfrID = 0;
  u32 m_LexDevID = 0;
  u32 m_LexListAddr = 0;
  int m_LexTableRead[4];
  bbm::HostArray<u8> m_BadBlockInfo_p;
  bbm::HostArrays<u8> m_pLexPage;
  u32 m_MaxErrBitsPerBlock = 0xFFFFFFFF;
  u32 m_NoErrBitsStart = 0;
  u32 m_NoErrBitsNum = 0;
  // Per socket: entries with a replacement of this power-up; -1 = nothing built (a failed
  // socket receives no block and no page).
  int m_LexBuilt[4] = {-1, -1, -1, -1};

 private:
  // A 32-bit value in the swap mode's byte order.
  void PutSwapped(u8* p, u32 v) const;
  u32 GetSwapped(const u8* p) const;
  // The spare slot of the 512-byte sector at sector.
  void FillSpareSlot(const u8* sector, u8* slot) const;
};
