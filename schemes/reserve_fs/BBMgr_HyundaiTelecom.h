// "HYUNDAI" (0xDA): reserved-block-area replacement (RBA4LGE.h) with the table at the device end.
//
// Device layout, N device blocks, R = N - (N / 1024) x 20 - 2:
//   0 .. R - 1        user block area: the image's blocks at their own numbers or replacements
//   R .. N - 3        reserved block area ((N / 1024) x 20 blocks): replacements from N - 3 down
//   N - 2, N - 1      table blocks: page 0 of both is the socket's table page, the other pages
//                     the image's
// Table page: 81 7E, the count of reserve blocks taken (replacements and bad reserve blocks passed
// over), then a {bad, replacement} pair for every listed block below N - 2, 16-bit numbers least
// significant byte first (replacement 0: none); 0xFF to the end of the main area. Spare bytes
// 0 .. 63 are 0xFF except 6 .. 8, the inverted 3-byte Hamming code of main bytes 0 .. 511.
// The whole device is programmed; the reserve is deselected.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/HostServices.h"
#include "schemes/reserve_fs/RBA4LGE.h"
#include "schemes/reserve_fs/RBATableScheme.h"

class BBMgrHYUNDAI : public RBATableScheme<RBA4LGE::BadBlkInfo16> {
 public:
  explicit BBMgrHYUNDAI(const BB_SCHEME_PARAMS& params);
  void Initialize() override;
  u32 NumBlocksProgGet() override { return m_dev_blocks; }
  u32 NumBlocksReadGet() override { return m_dev_blocks; }
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  ~BBMgrHYUNDAI() override;

  // Each socket's replacements, count and map. True: a socket failure asked to stop.
  bool MapBlocks() override;
  // Each socket's table page.
  void BMPBufferGenerate() override;
  // Spare bytes 6 .. 8 of a page: the code of its main bytes 0 .. 511.
  void SetSpareAreaValues(u8* page, u8* spare);

  static constexpr u16 kSignature = 0x817E;
  static constexpr u32 kSpareImageBytes = 64;

  u32 m_RBATableBlock[2] = {RBA4LGE::NO_BLOCK, RBA4LGE::NO_BLOCK};
};
