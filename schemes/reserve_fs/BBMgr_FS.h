// "File System style" (0xB): replacement from a reserve at the top of the device, with a map in
// block 0.
//
// Device layout, N device blocks, M = the most bad blocks a device may have:
//   0 .. N - M - 1   user block area: the image one to one; a bad block's data goes to its
//                    replacement
//   N - M .. N - 1   reserved block area: the k-th listed bad block (in list order) takes the
//                    (k + 1)-th good block counted up from N - M
// Page 0 of block 0 is per socket: the image's bytes 0 .. 7, then from byte 8 a {bad,
// replacement} pair of 16-bit numbers for every listed block (reserve blocks included), 0xFF to
// the end of the page, spare included. A number is low byte first on an 8-bit bus and one bus
// word on a 16-bit bus (high byte first in the buffer unless the host swaps the bytes itself).
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/HostServices.h"

class BBMgrFS : public BadBlockMgr {
 public:
  explicit BBMgrFS(const BB_SCHEME_PARAMS& params);
  void Initialize() override;
  bool BadBlocksReadNotify() override;
  void BlockNumTranslate(u32 block, u32 phys[4]) override;
  u32 NumBlocksProgGet() override;
  u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  ~BBMgrFS() override;

  // Each DUT's replacements and map page. True: a failure report asked to stop.
  bool BMPBufferGenerate();

  static constexpr u32 kMapStart = 8;  // image bytes kept in front of the map

  u32 m_usRBAStartNo = 0;
  u32 m_usRBABlkAmount = 0;
  u32 m_dwFSMapSize = 0;
  bbm::HostArrays<u8> m_pFSMap;
  bbm::HostArrays<u8> m_pFSMapPage0;
};
