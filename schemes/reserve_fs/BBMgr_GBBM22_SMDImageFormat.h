// "GBBM v2.2 for SMD Image Format" (0x5F): a GBBM version-2.2 image. Image blocks go one to one
// into the user block area; bad UBA blocks are replaced from the reserved block area at the device
// end (see GBBM.h). Six special RBA blocks per DUT, four counted up from the RBA start (two blank,
// the first and second unlocked PCB block) and two down from the device end (the locked PCB block
// and a blank one), carry the PCB pages, the partition page built from "Partition N ..." and
// "NumOfPartEntry", the EPIA page from "EPIAID", "EPIASize", "EPIAInf1" and "EPIAInf2", and the two
// maps of four sections. Pages of 1024 or 2048 main words are composed of four sections, each with
// the inverted Hamming code of the section in bytes 8-10 of its spare slot.
//
// Logical blocks 0 .. L-1 are image blocks, L .. L+5 the special blocks; read jobs cover the image
// blocks only. The special pages are built per DUT in the host's work space.
#pragma once
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "schemes/reserve_fs/GBBM.h"

class BBMgr_GBBM22_SMDImageFormat : public BadBlockMgr {
 public:
  explicit BBMgr_GBBM22_SMDImageFormat(const BB_SCHEME_PARAMS& params);
  // The partitions, the areas, the page buffers, the EPIA values, the layout checks and the
  // selection of the blocks RBA start .. RBA start + 5 for program and erase.
  void Initialize() override;
  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  u32 NumBlocksProgGet() override { return m_logical_blocks + kSpecialBlocks; }
  u32 NumBlocksReadGet() override { return m_logical_blocks; }
  u32 NumWordsProgPerPageGet(u32 block, u32 page) override;
  u32 NumWordsReadPerPageGet(u32 block, u32 page) override;
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  // The base checks, then PCBBufferGenerate.
  bool BadBlocksReadNotify() override;
  void NewImageDataNotify() override {}
  ~BBMgr_GBBM22_SMDImageFormat() override;

  // The partition entries, the replacements, then each DUT's seven special pages. True: stop.
  virtual bool PCBBufferGenerate();
  // Each DUT's six special blocks and the replacement of every listed bad block. True: stop.
  virtual bool CalculateReplacementBlks();
  // "NumOfPartEntry", then each partition's ID, Attribute, Start and Length.
  void InitializePartInfo();

  static constexpr u32 kSpecialBlocks = GBBM::kV22SpecialBlocks;
  // The special blocks, as m_special_blk[k]: 0 and 1 blank, then m_first_UPCB_blk,
  // m_second_UPCB_blk, m_first_LPCB_blk, m_second_LPCB_blk.
  enum SPECIAL_E : u32 { BLANK0, BLANK1, FIRST_UPCB, SECOND_UPCB, FIRST_LPCB, SECOND_LPCB };
  // The per-DUT page buffers in the work space, in slot order.
  enum SLOT_E : u32 { SLOT_UPCB, SLOT_PARTI, SLOT_UMAP, SLOT_LMAP, SLOT_LPCB, SLOT_EPIA, SLOT_UPCB2 };
  static constexpr u32 kSlots = 7;

  // DUT d's page buffer of a slot.
  u8* SlotPage(u32 slot, u32 d) const {
    return m_ws == nullptr ? nullptr : m_ws + m_page_bytes * (4 * slot + d);
  }
  // Entries DUT lists that its maps take on the device (127 a section that reaches it).
  u32 MapCapacity() const;

  u8 m_bus_width;  // bits
  u32 m_usRBAStartNo;
  u32 m_usRBABlkAmount;
  u32 m_usUBAStartNo;
  u32 m_logical_blocks;  // L: image blocks in the UBA
  u32 m_UnlockedAreaStartBlk;
  u32 m_page_bytes;
  u32 m_special_blk[kSpecialBlocks][4];
  u32 m_EPIAID;
  u32 m_EPIASize;
  std::vector<u8> m_EPIAInfo;  // 504 bytes: "EPIAInf1" in 0-251, "EPIAInf2" in 252-503
  u32 m_NumOfPartEntry;
  // Partition values as read, GBBM::MAX_PART_ENTRIES each, and the entry table built from them.
  std::vector<u32> m_PartID, m_PartAttribute, m_PartStart, m_PartLength;
  std::vector<GBBM::PartEntry> m_PartEntries;
  u8* m_ws;  // the host's work space: the seven slots of each DUT
  std::vector<u8> m_WorkPage[4];
  std::vector<u8> m_BlankPage;

 protected:
  // What tells the two image formats apart.
  struct Variant {
    const char* file;       // source file name of the error reports
    const char* ctor_text;  // debug lines of construction and destruction
    const char* dtor_text;
    bool rebuild_at_start;  // PageDataGet rebuilds the special pages at logical block 0, page 0
  };
  BBMgr_GBBM22_SMDImageFormat(const BB_SCHEME_PARAMS& params, const Variant& variant);

 private:
  void SmallPageGet(u32 k, u32 page, DATA_MODE_E& mode, u8* data[4]);
  void LargePageGet(u32 k, u32 page, DATA_MODE_E& mode, u8* data[4]);

  Variant m_variant;
  GBBM m_gbbm;
};
