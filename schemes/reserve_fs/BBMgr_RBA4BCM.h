// "BCM Rererved Style" (0xC1): reserved-block-area replacement (RBA4LGE.h) with a table area
// just below the reserve.
//
// Device layout, N device blocks, R = N - (N / 1024) x 32, A = R - 32 (pages of at most 2048
// main bytes) or R - 16:
//   0 .. A - 1    user block area: the image's blocks at their own numbers or replacements
//   A .. R - 1    table area: logical blocks A and R - 1 are the two table copies, on the lowest
//                 and the highest good block of the area; the blocks between are not programmed
//   R .. N - 1    reserved block area: replacements, handed out from N - 1 downwards
// Page 0 of each copy is the socket's table page (numbers 32-bit, most significant byte first):
// 81 92 A5 A7, the reserve blocks taken, the next free candidate, then {bad, replacement} pairs
// of the listed blocks below A, 0x00 to the end of the main area. Spare 0xFF except bytes
// 16s + 9 .. 16s + 15, the BCH-13/4 parity of sector s and nine 0xFF bytes. The other pages of
// the copies are the image's.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/HostServices.h"
#include "schemes/reserve_fs/RBA4LGE.h"
#include "schemes/reserve_fs/RBATableScheme.h"

class BBMgrRBA4BCM : public RBATableScheme<RBA4LGE::BadBlkInfo> {
 public:
  explicit BBMgrRBA4BCM(const BB_SCHEME_PARAMS& params);
  void Initialize() override;
  u32 NumBlocksProgGet() override;
  u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  ~BBMgrRBA4BCM() override;

  // Each socket's replacements, header, map and table copies. True: a socket failure asked to
  // stop.
  bool MapBlocks() override;
  // Each socket's table page.
  void BMPBufferGenerate() override;
  // The spare ECC of a page: the parity of every sector in its slot.
  void SetSpareAreaValues(u8* page, u8* spare);

  static constexpr u32 kSignature = 0x8192A5A7u;

  u32 m_UserBlocks = 0;
  u32 m_RBATableBlock[2] = {RBA4LGE::NO_BLOCK, RBA4LGE::NO_BLOCK};
};
