// "FlashFX Pro 3.0 with MarvelECC" (0x8E): the FlashFX 3.0 device layout (UBA, an RBA of
// (device blocks x 24) >> 10 blocks at the top, two map blocks behind the image data, the BMP
// page of FlashFXBMP.h), with the map built by the top-down walk (FlashFXBMP::TopDownWalk) and
// the Monahans 6-byte code of each 512 bytes of the BMP page at spare offset 40 + 6i, where a
// Monahans NAND controller reads it.
#pragma once
#include <memory>

#include "bbm/BadBlockMgr.h"
#include "bbm/SpecialBBmarkTable.h"
#include "platform/types.h"

class BBMgrDatalight_v3MVECC : public BadBlockMgr {
 public:
  static constexpr u32 NO_BLOCK = 0xFFFFFFFFu;

  explicit BBMgrDatalight_v3MVECC(const BB_SCHEME_PARAMS& params);

  void Initialize() override;
  // Map blocks to the socket's map blocks; data blocks to themselves (past the RBA when they lie
  // above the UBA), a listed bad block to its replacement.
  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  u32 NumBlocksProgGet() override { return m_DataBlocks + 2; }
  u32 NumBlocksReadGet() override { return m_DataBlocks; }
  u32 NumWordsProgPerPageGet(u32 block, u32 page) override;
  u32 NumWordsReadPerPageGet(u32 block, u32 page) override;
  // Image pages for data blocks; page 0 of a map block per socket, the rest all 0xFF.
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  // The base checks; when they do not stop the job, BMPBufferGenerate.
  bool BadBlocksReadNotify() override;
  void NewImageDataNotify() override {}
  bool HasSpecialBBmark() override { return m_dev_word_size == 2; }
  u16* GetSpecialBBmark() override { return m_SpecialBBMarkTable.Table(); }
  ~BBMgrDatalight_v3MVECC() override;

  // Each socket's map, replacements, map blocks and BMP pages with their codes. True: a socket
  // failure asked to stop the job.
  virtual bool BMPBufferGenerate();

  // Parity in bit `bit` (mode 1 odd, other modes even); error 553 for a bit outside the field.
  void InsertParityBit(u16& value, int mode, int bit);
  void InsertParityBit(u32& value, int mode, int bit);
  // The 6-byte code of 512 bytes; mode 1 for an 8-bit bus, 2 for a 16-bit one (device words).
  static void ECC_Monahans_6BYTE(const u8* data, u8* code, u8 mode);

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
  u32 MapEntries() const;

  std::unique_ptr<u8[]> m_PageStore;  // the eight BMP pages and the blank page (run-time heap)
};
