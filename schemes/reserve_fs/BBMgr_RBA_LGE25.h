// "RBALGE25" (0x113): reserved-block-area replacement with an on-flash table (see RBA4LGE.h).
//
// Device layout, N device blocks:
//   0 .. 1975       user block area: the image's blocks at their own numbers or replacements
//   1976 .. 1983    table area: logical blocks 1976 and 1977 (the two table copies) each go to a
//                   good block of the area; the rest of the area is not programmed
//   1984 .. N - 1   reserved block area: replacements, handed out from N - 1 downwards
// Page 0 of each table copy is the socket's table page (numbers 32-bit, most significant byte
// first): 81 92 A5 A7, the bad-block count, the next free candidate, then {bad, replacement}
// pairs of the bad blocks below the reserved area, 0x00 to the end of the main area. The other
// pages of the table blocks are the fill page (main area 0x00). The spare area of both is 0xFF
// except bytes 16s + 9 .. 16s + 15, the BCH-14/4 parity of sector s.
//
// "RBALGE22" (0x118, BBMgr_RBA_LGE22.h) is the same design with the areas at 3952, 3968.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/HostServices.h"
#include "schemes/reserve_fs/RBA4LGE.h"
#include "schemes/reserve_fs/RBATableScheme.h"

class BBMgrRBALGE25 : public RBATableScheme<RBA4LGE::BadBlkInfo> {
 public:
  explicit BBMgrRBALGE25(const BB_SCHEME_PARAMS& params);
  void Initialize() override;
  u32 NumBlocksProgGet() override { return m_UserBlocks + 2; }
  u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  ~BBMgrRBALGE25() override;

  // Each socket's replacements, header and block map. True: a socket failure asked to stop.
  bool MapBlocks() override;
  // Each socket's table page.
  void BMPBufferGenerate() override;
  // The spare ECC of a page: the parity of every sector in its slot.
  void SetSpareAreaValues(u8* page, u8* spare);

  static constexpr u32 kSignature = 0x8192A5A7u;

  u32 m_UserBlocks;  // also the first table block
  u32 m_RBATableBlock[2];

 protected:
  // The constants of a member of the design.
  struct Areas {
    u32 user_blocks;  // user block area 0 .. user_blocks - 1; table area up to rba_start - 1
    u32 rba_start;
    const char* file;  // source file of the configuration error reports
  };
  // Initialize with the given constants.
  void InitializeAreas(const Areas& areas);
};
