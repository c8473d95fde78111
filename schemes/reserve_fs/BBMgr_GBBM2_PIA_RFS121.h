// "Samsung GBBM2.2 For PIA File" (0x4D): a GBBM 2.2 image. Image blocks go one to one into the
// user block area; bad UBA blocks are replaced from the reserved block area at the device end
// (locked area top-down, unlocked area bottom-up, see GBBM.h). Six special RBA blocks per DUT:
// four counted up from the RBA start (two blank, the first and second unlocked PCB block) and two
// down from the device end (the locked PCB block and a blank one). The PCB blocks carry the PCB
// pages, the XSR partition page (XsrPartition.h) and one-section maps. Small pages carry the plain
// Hamming code in their spare area, large pages the inverted one and a parity byte (GetECC).
//
// Logical blocks 0 .. U-1 are image blocks, U .. U+5 the special blocks; read jobs cover both.
#pragma once
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "schemes/reserve_fs/GBBM.h"
#include "schemes/reserve_fs/XsrPartition.h"

class BBMgr_GBBM2_PIA_RFS121 : public BadBlockMgr {
 public:
  explicit BBMgr_GBBM2_PIA_RFS121(const BB_SCHEME_PARAMS& params);
  // The partitions, the areas, the page buffers, the layout checks and the selection of the
  // blocks RBA start .. RBA start + 5 for program and erase.
  void Initialize() override;
  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  u32 NumBlocksProgGet() override { return m_usUBABlkAmount + kSpecialBlocks; }
  u32 NumBlocksReadGet() override { return m_usUBABlkAmount + kSpecialBlocks; }
  u32 NumWordsProgPerPageGet(u32 block, u32 page) override;
  u32 NumWordsReadPerPageGet(u32 block, u32 page) override;
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  // The base checks, then PCBBufferGenerate.
  bool BadBlocksReadNotify() override;
  void NewImageDataNotify() override {}
  ~BBMgr_GBBM2_PIA_RFS121() override;

  // The partition entries, the replacements, then each DUT's special pages. True: stop.
  virtual bool PCBBufferGenerate();
  // Each DUT's six special blocks and the replacement of every listed bad block. True: stop.
  virtual bool CalculateReplacementBlks();
  void InitializePartInfo() { m_parts.Read(); }

  // The 4-byte code of 512 bytes in a large page's spare bytes 8-11: the inverted 3-byte Hamming
  // code, then 0xF0 when the bytes hold an even number of one bits, 0xA0 when odd.
  static void GetECC(const u8* data, u8 ecc[4]);

  static constexpr u32 kSpecialBlocks = GBBM::kV22SpecialBlocks;
  // The special blocks, as m_special_blk[k]: m_first_rsv_blk, m_second_rsv_blk (blank),
  // m_first_UPCB_blk, m_second_UPCB_blk, m_first_LPCB_blk, m_second_LPCB_blk (blank).
  enum SPECIAL_E : u32 { FIRST_RSV, SECOND_RSV, FIRST_UPCB, SECOND_UPCB, FIRST_LPCB, SECOND_LPCB };
  static constexpr u32 kMapEntries = GBBM::MAP_SECTION_ENTRIES;  // one section per map
  static constexpr u32 kKindEmptyMap = 5;  // the shared empty map page (boot-area variant)

  // DUT d's page of kind 0 .. 4 (GBBM::PAGE_KIND_E), or the empty map page.
  u8* KindPage(u32 kind, u32 d);

  u8 m_data_width;  // bits
  u32 m_usRBAStartNo;
  u32 m_usRBABlkAmount;
  u32 m_usUBAStartNo;
  u32 m_usUBABlkAmount;  // U: image blocks mapped into the UBA
  u32 m_UnlockedAreaStartBlk;
  u32 m_special_blk[kSpecialBlocks][4];
  u32 m_page_bytes;
  std::vector<u8> m_pUPCBPage[4];
  std::vector<u8> m_pPartiPage[4];
  std::vector<u8> m_pLPCBPage[4];
  std::vector<u8> m_pUBMPPage[4];
  std::vector<u8> m_pLBMPPage[4];
  std::vector<u8> m_pWorkPage[4];  // assembled x16 small pages and large pages
  std::vector<u8> m_pBlankPage;
  std::vector<u8> m_pEmptyMapPage;  // boot-area variant only
  XsrPartition m_parts;

 protected:
  // What tells this scheme and its boot-area variant apart.
  struct Variant {
    const char* file;       // source file name of the error reports
    const char* ctor_text;  // debug line of construction (null: none)
    const char* dtor_text;  // and of destruction
    XsrPartition::COUNT_E count;
    u32 boot_blocks;  // blocks below this are a boot area: no replacement, in no map
    bool lpcb_names_second;  // the locked PCB page names the second locked PCB block, not its own
    bool empty_map;  // an empty map page (kind 5) in sectors 2-3 of composed map pages
    void (*large_code)(const u8* section, u8* out, u32 word_size);
  };
  BBMgr_GBBM2_PIA_RFS121(const BB_SCHEME_PARAMS& params, const Variant& variant);

  // The page buffers, filled with 0xFF, and the partition entries.
  void AllocatePages();

  Variant m_variant;
  GBBM m_gbbm;

 private:
  void SmallPageGet(u32 k, u32 page, DATA_MODE_E& mode, u8* data[4]);
  void LargePageGet(u32 k, u32 page, DATA_MODE_E& mode, u8* data[4]);
  void Blank(DATA_MODE_E mode_value, DATA_MODE_E& mode, u8* data[4]);
};
