// "FlashFX Pro 3.0 with MarvelECC" (0x8E): the FlashFX 3.0 device layout (UBA, an RBA of
// (device blocks x 24) >> 10 blocks at the top, two map blocks behind the image data, the BMP
// page of FlashFXBMP.h), with the map built by the top-down walk (FlashFXBMP::TopDownWalk) and
// the Monahans 6-byte code of each 512 bytes of the BMP page at spare offset 40 + 6i, where a
// Monahans NAND controller reads it.
#pragma once
#include "bbm/SpecialBBmarkTable.h"
#include "platform/types.h"
#include "schemes/reserve_fs/FlashFXBMP.h"

class BBMgrDatalight_v3MVECC : public FlashFXBMP::MapScheme {
 public:
  explicit BBMgrDatalight_v3MVECC(const BB_SCHEME_PARAMS& params);

  void Initialize() override;
  bool HasSpecialBBmark() override { return m_dev_word_size == 2; }
  u16* GetSpecialBBmark() override { return m_SpecialBBMarkTable.Table(); }
  ~BBMgrDatalight_v3MVECC() override;

  // Each socket's map, replacements, map blocks and BMP pages with their codes. True: a socket
  // failure asked to stop the job.
  bool BMPBufferGenerate() override;

  // The 6-byte code of 512 bytes; mode 1 for an 8-bit bus, 2 for a 16-bit one (device words).
  static void ECC_Monahans_6BYTE(const u8* data, u8* code, u8 mode);

  SpecialBBmarkTable m_SpecialBBMarkTable;
};
