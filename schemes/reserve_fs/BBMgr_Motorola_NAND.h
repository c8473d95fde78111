// "Motorola NAND" (0xAE): a reserve of m_blk_bad_max + 5 blocks at the device top, from R0 on.
// Bad blocks below R0 are replaced by good reserve blocks taken upward from R0; the five highest
// good blocks of each device hold an NFI block and two copies each of a bad-block table (BBT,
// 2 bits per block, 11 good, 00 bad) and a block map (BBM, one 16-bit entry per block: its
// replacement - R0, or 0xFFFF). Table pages carry a 3-byte Hamming code per 512-byte sector from
// spare byte 40 on; page 0 of each table block has spare byte 1 = 0x00 and the block's tag in the
// last four spare bytes. With T = image blocks - m_blk_bad_max, logical blocks 0 .. T - 6 are
// image data and T - 5 .. T - 1 the table blocks.
#pragma once
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "bbm/SpecialBBmarkTable.h"

class BBMgr_Motorola_NAND : public BadBlockMgr {
 public:
  explicit BBMgr_Motorola_NAND(const BB_SCHEME_PARAMS& params);

  void Initialize() override;
  void BlockNumTranslate(u32 block, u32 phys[4]) override;
  u32 NumBlocksProgGet() override;
  u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  bool BadBlocksReadNotify() override;
  bool HasSpecialBBmark() override { return true; }
  u16* GetSpecialBBmark() override { return m_pSpecialBBmark.Table(); }
  ~BBMgr_Motorola_NAND() override;

  // Every DUT's tables and replacements from its list; nonzero when a failure report asked to
  // stop the job.
  virtual int MapTableGenerate();
  // The (index + 1)-th good block from R0 upward on DUT dut.
  virtual u32 FindReplacement(u32 block, u32 index, u32 dut);
  virtual void UPDATE_BBT(u32 block, u8* table);
  virtual void UPDATE_BBM(u32 block, u8* table, u32 replacement);
  virtual void InsertTableMarker(u32 block, u8* page);

  // The 3-byte code of 512 bytes read as 256 words of word_size bytes (1: byte 2k the low byte
  // of word k, 2: the high byte): P128'..P1', P128..P1, P2048..P256 P2048'..P256'.
  static void ECC_Hamming_3BYTE(const u8* data, u8 ecc[3], u32 word_size);

  static constexpr char BBM1_MARKER[] = "m1Bb";
  static constexpr char BBM0_MARKER[] = "bB0m";
  static constexpr char BBT1_MARKER[] = "t1Bb";
  static constexpr char BBT0_MARKER[] = "bB0t";
  static constexpr char NFI_MARKER[] = "fN0i";
  static constexpr u32 kTableBlocks = 5;
  static constexpr u32 kCodeOffset = 40;

  // T, the first logical block past the table blocks; R0, the reserve's first block.
  u32 TableEnd() const { return m_img_blocks - m_blk_bad_max; }
  u32 ReserveStart() const { return m_dev_blocks - m_blk_bad_max - kTableBlocks; }
  u32 BBMPages() const { return m_nBBMPages; }

  std::vector<u8> m_pBlankPage;
  u32 m_nBBTPages = 0;
  u32 m_nBBMPages = 0;
  u16 m_markerLen = 4;
  std::vector<u8> m_pBBTTable[4];
  std::vector<u8> m_pBBMTable[4];
  SpecialBBmarkTable m_pSpecialBBmark;

 private:
  void AddCodes(u8* page) const;
};
