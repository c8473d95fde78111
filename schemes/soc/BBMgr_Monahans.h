// "Monahans BBM" (0x6C): the image laid out for the Monahans boot code. The last R blocks of the
// device form a replacement pool; every listed bad block gets a good pool block, counted down from
// the top, and each DUT's relocations go into its NR table in the last page of block 0 (see
// MonahansNRTable.h). Every other page is the image's. With "Spare area" set the table page also
// carries the 6-byte Hamming code of each 512-byte sector at spare bytes 40 .. 63.
//
// Only devices with 64 spare bytes per page (2048-byte pages) on an 8- or 16-bit bus.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "schemes/soc/MonahansNRTable.h"

class BBMgr_Monahans : public BadBlockMgr {
 public:
  explicit BBMgr_Monahans(const BB_SCHEME_PARAMS& params);
  // Reads the pool parameters, checks them against the device, deselects the pool and
  // allocates each DUT's table.
  void Initialize() override;
  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  // The smaller of the image blocks and the blocks below the pool.
  u32 NumBlocksProgGet() override;
  u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  // The image's own place of every page, the table page included.
  void PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) override;
  // The base checks, then each DUT's pool check, replacements and table. True: stop the job.
  bool BadBlocksReadNotify() override;
  ~BBMgr_Monahans() override;
  // start is not used.
  virtual void BlockNumTranslate(u32 logical, u32 phys[4], u32 start);

  static const char* const m_ReservedBlocks_str;    // "MON: Number of Reserved blocks"
  static const char* const m_ForceFFTables_str;     // "MON: Force filling FF to reserved ..."
  static const char* const m_NextReservedBlock_str; // "MON: Next Block of Reserved Area"

  u32 m_ReservedBlocks;     // pool blocks at the device end
  u32 m_NextReservedBlock;  // replacements are searched downwards from the block below it
  bool m_bUpdateEcc;        // the table page gets the spare-area code
  bool m_bForceFFTables;    // pages p - 24 .. p - 2 of block 0 stay erased
  MonahansNRTable m_nr;     // each DUT's replacements (m_pReplBlocks) and table page (m_pTablePage)
};
