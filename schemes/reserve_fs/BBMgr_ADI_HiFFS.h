// "ADI With HiFFS System" (0xA3): a HiFFS image behind an eight-block boot area.
//   0 .. 7                  boot area: the first "BootCode SizeBlock" blocks skip-mapped inside it,
//                           the rest not programmed
//   8 .. N - R - 1          user blocks at their own numbers; bad ones replaced from the top of the
//                           reserve down, skipping bad reserve blocks
//   N - R .. N - 1          reserve of R = max + "HiFFS Version" blocks; its lowest good blocks are
//                           the map blocks
// The image's logical blocks behind its data blocks (image blocks - R) are the map blocks. Each
// holds the whole map as HiFFS map sectors (HiFFSMapSector.h), one per page, with sequence numbers
// running on from one map block to the next; the rest of the map blocks is 0xFF. A map page's spare
// area carries the 3-byte Hamming code of its sector at bytes 8-10 and FF FF FF 00 FF at 11-15.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/HostServices.h"
#include "platform/types.h"

class BBMgr_ADI_HiFFS : public BadBlockMgr {
 public:
  explicit BBMgr_ADI_HiFFS(const BB_SCHEME_PARAMS& params);
  ~BBMgr_ADI_HiFFS() override;

  void Initialize() override;
  bool BadBlocksReadNotify() override;
  void BlockNumTranslate(u32 block, u32 phys[4]) override;
  u32 NumBlocksProgGet() override { return m_DataBlocks + m_MapBlocks; }
  u32 NumBlocksReadGet() override { return m_DataBlocks + m_MapBlocks; }
  u32 NumWordsProgPerPageGet(u32 block, u32 page) override;
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  void NewImageDataNotify() override {}

  // Each socket's reserve entries, map blocks and replacements; true when the host asked to stop.
  virtual bool BMPBufferGenerate();

  // The 3-byte Hamming code of 512 bytes: for each bit j of the bit address (8 x byte + bit) the
  // parities P0(j) and P1(j) of the bits whose address has bit j clear and set, as pairs (P0 in
  // the even bit) in the order of the bus width's table, complemented.
  static void MakeECC(const u8* data, u8 ecc[3], u32 bus_bits);

  static constexpr u32 kBootBlocks = 8;

  u32 m_RBAStart = 0;
  u32 m_RBABlocks = 0;
  u32 m_DataBlocks = 0;
  u32 m_PageBytes = 0;
  bbm::HostArrays<u32> m_RBAEntries;
  bbm::HostArray<u8> m_FFPage;
  bbm::HostArrays<u8> m_PageBuf;
  u32 m_BootMap[4][kBootBlocks] = {};
  bbm::HostArrays<u32> m_MapPhyBlk;
  u32 m_BootBlocks = kBootBlocks;
  u32 m_BootCodeBlocks = 0;
  u32 m_MapBlocks = 0;
  // Sockets failed by this scheme's checks: they receive no block.
  u8 m_Unplaced = 0;

 private:
  void BootMapGenerate();
  // Fails socket d for a reserve too small for its replacements; true when the job is to stop.
  bool ReserveTooSmall(u32 d);
};
