// "WSP NAND Training" (0x94): the top "Bad Block Table Size" + 2 blocks form the reserved block
// area (RBA). Bad blocks below it are replaced by good RBA blocks taken upward from its start;
// the two highest good blocks of each device hold the image's last two blocks, patched per DUT:
// page 0 bytes 12-13 the next free RBA block, page 3 a bit mask of the bad blocks below the RBA
// (bit cleared = bad), pages 4 and up the list of those blocks (16-bit little-endian, M / 2 bytes
// per page). On pages of more than 512 main words the patched pages get a 22-bit Hamming code per
// 256 bytes in bytes 8-15 of each 16-byte spare slot. On x16 devices the patch and the code go
// into the page with the bytes of every 16-bit unit exchanged, so each value is one bus word.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/HostServices.h"
#include "schemes/reserve_fs/GBBM.h"

class BBMgr_MTK_WSP : public BadBlockMgr {
 public:
  explicit BBMgr_MTK_WSP(const BB_SCHEME_PARAMS& params);

  void Initialize() override;
  void BlockNumTranslate(u32 block, u32 phys[4]) override;
  u32 NumBlocksProgGet() override { return m_dev_blocks; }
  u32 NumBlocksReadGet() override { return m_dev_blocks; }
  u32 NumWordsProgPerPageGet(u32 block, u32 page) override;
  u32 NumWordsReadPerPageGet(u32 block, u32 page) override;
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  bool BadBlocksReadNotify() override;
  void NewImageDataNotify() override {}
  ~BBMgr_MTK_WSP() override;

  // The table blocks, replacements, bit masks and lists of every DUT; nonzero = stop the job.
  virtual int CalculateReplacementBlks();

  // The 22-bit codes of the first 2048 main bytes, chunk j's at spare bytes 8, 12, 24, 28, ...
  void UpdateECCLargeBlk(const u8* page, u8* spare) const;
  // Parity of a 256-byte chunk's bits whose bit address has bit n set (n a power of two), and of
  // the others.
  static u32 calculate_ecc1(const u8* data, u32 n);
  static u32 calculate_ecc2(const u8* data, u32 n);
  void UpdateECC(const u8*, u8*) const {}

  // Pages 4 .. 3 + N carry the list.
  u32 ListPages() const { return (m_usBBTSize + m_mainarea_sz_bytes / 2 - 1) / (m_mainarea_sz_bytes / 2); }

  u32 m_usBBTSize = 0;
  u32 m_usBitMaskSize = 0;
  u32 m_usRBAStartNo = 0;
  u32 m_usRBABlkAmount = 0;
  u32 m_usUBAStartNo = 0;
  u32 m_usUBABlkAmount = 0;
  bbm::HostArrays<u8> m_pBBTList;
  bbm::HostArrays<u8> m_pBitMaskTable;
  bbm::HostArrays<u8> m_pWorkPage;
  u32 m_first_tbl_blk[4] = {};
  u32 m_second_tbl_blk[4] = {};
  u32 m_nextFreeRBA[4] = {};
  // The area checks and the translation of the data blocks.
  GBBM m_gbbm;
};
