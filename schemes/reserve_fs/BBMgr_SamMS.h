// "Samsung Windows CE style" (0x10): the scan reads the bad-block mark in spare word 2. The top
// good block of each device is the BBFI block: page 0 the image's first page, pages 1 and up the
// BBFI, one 16-bit word (low byte first) per device block naming the replacement of each bad
// block (0xFFFF: good), word 0 the bad-block count, laid out in table pages of P main words and
// Q spare words (a complete page's spare words: the first image page's spare bytes, with the
// 3-byte code of 512 table bytes at spare bytes 8-10). Replacements are taken downward from just
// below the BBFI block. The rest of the image is shifted by one page: device page n of the image
// area holds image page n + 1.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/HostServices.h"

class BBMgr_SamMS : public BadBlockMgr {
 public:
  explicit BBMgr_SamMS(const BB_SCHEME_PARAMS& params);

  void Initialize() override;
  void BlockNumTranslate(u32 block, u32 phys[4]) override;
  u32 NumBlocksProgGet() override;
  u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  bool BadBlocksReadNotify() override;
  ~BBMgr_SamMS() override;

  // The entry of block in a DUT's table.
  u16* GetPointerToBlockInBBFI(u16* table, u32 block) const;
  // Word index of block's entry.
  u32 EntryWord(u32 block) const;
  // The BBFI block's logical number L.
  u32 BBFILogical() const { return m_dev_blocks - m_blk_bad_max - 1; }

  struct BBFIInfo {
    u32 BBFIBlock = 0;
    u32 BadCount = 0;
    u32 NextReplacement = 0;
    u16* BBFI = nullptr;
  };

  BBFIInfo m_BBFIInfo[4];
  bbm::HostArray<u8> m_FirstPage;
  bbm::HostArray<u8> m_NextBlockPage;
  bbm::HostArray<u8> m_FirstSpare;
  bbm::HostArrays<u16> m_BBFITables;
  u32 m_BBFIBytes = 0;
  u32 m_SpareBytes = 0;

 private:
  bool FailDut(u32 d);
  // Spare copy and code of table page k of a DUT's table.
  void CompleteTablePage(u32 d, u32 k);
  u8* TableBytes(u32 d) const { return reinterpret_cast<u8*>(m_BBFIInfo[d].BBFI); }
};
