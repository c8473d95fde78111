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
#include "bbm/SpecialBBmarkTable.h"
#include "platform/types.h"
#include "schemes/reserve_fs/FlashFXBMP.h"

class BBMgrDatalight_v3 : public FlashFXBMP::MapScheme {
 public:
  explicit BBMgrDatalight_v3(const BB_SCHEME_PARAMS& params);

  void Initialize() override;
  bool HasSpecialBBmark() override { return m_dev_word_size == 2; }
  u16* GetSpecialBBmark() override { return m_SpecialBBMarkTable.Table(); }
  ~BBMgrDatalight_v3() override;

  // Each socket's RBA map, replacements, map blocks and BMP pages. True: a socket failure asked
  // to stop the job.
  bool BMPBufferGenerate() override;
  // A socket's RBA map (E entries at map), its replacements (dwReDirectBlk), and the upper map
  // block; NO_BLOCK when the RBA has no two neighbouring good blocks for the map (nothing
  // assigned then). Replacements are taken from the top (fromTop) or from below the map blocks.
  virtual u32 BlockMapGenerate(int dut, u32* map, bool fromTop);

  // The FlashFX Hamming word of count bytes (FlashFXBMP::DclEccGenerate).
  u32 DclEccGenerate(const u8* data, u32 count) const;

  SpecialBBmarkTable m_SpecialBBMarkTable;
};
