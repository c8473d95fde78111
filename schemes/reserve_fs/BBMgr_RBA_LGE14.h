// "RBALGE14" (0x115): reserved-block-area replacement (RBA4LGE.h) with the table in block 0.
//
// Device layout, N device blocks (more than 960):
//   0             table block: page 0 is the socket's table page, pages 1 .. the fill page
//   1 .. 959      user block area: the image's blocks at their own numbers or replacements
//   960 .. N - 1  reserved block area: replacements, handed out from N - 1 downwards
// Generated pages are 528-byte sectors, 512 data bytes each followed by its 16 spare bytes:
// spare 0 .. 5 are 0xFF, 6 .. 15 the RS-10/4 parity of the sector's data and spare 0 .. 5. The
// table (numbers 32-bit, least significant byte first: A6 A5 92 81, the count, the next free
// candidate, then {bad, replacement} pairs of the listed blocks below 960) runs through the data
// parts of the table page, 0x00 after it; the fill page's data parts are 0x00.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/HostServices.h"
#include "schemes/reserve_fs/RBA4LGE.h"
#include "schemes/reserve_fs/RBATableScheme.h"

class BBMgrRBALGE14 : public RBATableScheme<RBA4LGE::BadBlkInfo> {
 public:
  explicit BBMgrRBALGE14(const BB_SCHEME_PARAMS& params);
  void Initialize() override;
  u32 NumBlocksProgGet() override { return m_UserBlocks + 1; }
  u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  ~BBMgrRBALGE14() override;

  // Each socket's replacements, header and map. True: a socket failure asked to stop.
  // Block 0 is checked here, not by the base checks.
  bool MapBlocks() override;
  // Each socket's table page.
  void BMPBufferGenerate() override;

  static constexpr u32 kSignature = 0x8192A5A6u;

  u32 m_UserBlocks = 0;
  u32 m_RBATableBlock = 0;

 private:
  u32 Sectors() const { return m_mainarea_sz_bytes / RBA4LGE::SECTOR_BYTES; }
};
