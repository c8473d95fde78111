// "Boot Rom" (0xE1): the Monahans relocation-table layout (MonahansNRTable.h) with a reserved
// block area (RBA) of "RBA area: Number of blocks" blocks, by default the device's top, or from
// "RBA area: Start block". Bad blocks take good RBA blocks counted down from the RBA's end or,
// with "Reserved block direction" other than 1, up from its start. The table page always carries
// the boot-ROM BCH code (ecc::CalBootRomEcc) of its 2048 main and first 32 spare bytes, reversed
// at spare 32 .. 61 (pair-swapped on a 16-bit bus, computed over the page as it stands).
#pragma once
#include "schemes/soc/MonahansNRTable.h"

class BBMgr_BootRom : public MonahansNRScheme {
 public:
  explicit BBMgr_BootRom(const BB_SCHEME_PARAMS& params);
  // Reads the RBA, checks it against the device and the image range, deselects the device's top
  // m_ReservedBlocks blocks and allocates each DUT's table.
  void Initialize() override;

  u32 m_ReservedStart;  // first block of the RBA; bottom-up replacements count up from it
  bool m_bTopDown;      // replacements from the top of the RBA downwards

 protected:
  // The RBA; a DUT whose bad block finds no good block before the device end is failed.
  MonahansNRTable::Pool RelocationPool() const override;
  void TablePageFinish(u8* page) override { m_nr.SpareBootRomBch(page, false); }
};
