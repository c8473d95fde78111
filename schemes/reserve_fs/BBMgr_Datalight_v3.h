// "Datalight FlashFX Pro 3.0" (0x4C): the device is a user block area (UBA) from block 0 and a
// reserved block area (RBA) of (device blocks x 24) >> 10 blocks at the top. Each socket's bad
// UBA blocks are replaced by good RBA blocks, from the top down; two neighbouring good RBA
// blocks near the top are the map blocks, whose page 0 is the socket's BMP page (FlashFXBMP.h:
// copy 0 in the lower block, copy 1 in the upper one; the other pages all 0xFF). The image holds
// the user data only; the two map blocks are logical blocks m_DataBlocks and m_DataBlocks + 1.
//
// The base of the FlashFX Pro 4.1 schemes: they run Initialize, PageDataGet, BadBlocksReadNotify
// and the destructor as base steps and patch the spare area of the BMP pages it hands out.
#pragma once
#include <memory>

#include "bbm/BadBlockMgr.h"
#include "bbm/SpecialBBmarkTable.h"
#include "platform/types.h"

class BBMgrDatalight_v3 : public BadBlockMgr {
 public:
  static constexpr u32 NO_BLOCK = 0xFFFFFFFFu;

  explicit BBMgrDatalight_v3(const BB_SCHEME_PARAMS& params);

  void Initialize() override;
  // Map blocks to the socket's map blocks; data blocks to themselves (past the RBA when they lie
  // above the UBA), a listed bad block to its replacement.
  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  u32 NumBlocksProgGet() override { return m_DataBlocks + 2; }
  u32 NumBlocksReadGet() override { return m_DataBlocks; }
  // Map blocks always with their spare area.
  u32 NumWordsProgPerPageGet(u32 block, u32 page) override;
  u32 NumWordsReadPerPageGet(u32 block, u32 page) override;
  // Image pages for data blocks; page 0 of a map block per socket (its BMP page of that copy),
  // the other pages of a map block the all-0xFF page.
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  // The base checks; when they do not stop the job, BMPBufferGenerate.
  bool BadBlocksReadNotify() override;
  void NewImageDataNotify() override {}
  bool HasSpecialBBmark() override { return m_dev_word_size == 2; }
  u16* GetSpecialBBmark() override { return m_SpecialBBMarkTable.Table(); }
  ~BBMgrDatalight_v3() override;

  // Each socket's RBA map, replacements, map blocks and BMP pages. True: a socket failure asked
  // to stop the job.
  virtual bool BMPBufferGenerate();
  // A socket's RBA map (E entries at map), its replacements (dwReDirectBlk), and the upper map
  // block; NO_BLOCK when the RBA has no two neighbouring good blocks for the map (nothing
  // assigned then). Replacements are taken from the top (fromTop) or from below the map blocks.
  virtual u32 BlockMapGenerate(int dut, u32* map, bool fromTop);

  // Parity in bit `bit` (mode 1 odd, other modes even); error 553 for a bit outside the field.
  void InsertParityBit(u16& value, int mode, int bit);
  void InsertParityBit(u32& value, int mode, int bit);
  // The FlashFX Hamming word of count bytes (FlashFXBMP::DclEccGenerate).
  u32 DclEccGenerate(const u8* data, u32 count) const;

  u32 m_RBAStart;
  u32 m_RBABlocks;
  u32 m_UBAStart;
  u32 m_DataBlocks;
  u32 m_BMPPageBytes;
  u8* m_BMPPage[4][2];  // per socket, copy 0 and copy 1
  u8* m_BlankPage;
  SpecialBBmarkTable m_SpecialBBMarkTable;
  u32 m_LastBlock;
  u32 m_BMPBlock[4];  // per socket the lower map block, NO_BLOCK for none

 private:
  // Map entries of a BMP page.
  u32 MapEntries() const;

  std::unique_ptr<u8[]> m_PageStore;  // the eight BMP pages and the blank page (run-time heap)
};
