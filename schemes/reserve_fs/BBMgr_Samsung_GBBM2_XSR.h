// "Samsung GBBM2 XSR" (0x106): a GBBM version-2 image for the XSR flash stack. Image blocks go one
// to one into the user block area; bad UBA blocks are replaced from the reserved block area at
// the device end (locked area top-down below the locked PCB block, unlocked area bottom-up above
// the two unlocked PCB blocks). Three special RBA blocks per DUT carry the PCB pages, the two
// maps (the locked one headed FE FC 00 00) and the XSR partition page (see GBBM.h and
// XsrPartition.h).
//
// Logical blocks 0 .. D-1 are image blocks, D, D+1, D+2 the special blocks (first unlocked PCB
// block, second unlocked PCB block, locked PCB block). Which page goes where depends on the page
// geometry; pages of 1024 main words on a 16-bit bus are composed of four sections, each with its
// ECC_GenM code in its spare slot.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "schemes/reserve_fs/GBBM.h"
#include "schemes/reserve_fs/XsrPartition.h"

class BBMgr_Samsung_GBBM2_XSR : public BadBlockMgr, public GBBM2Members {
 public:
  explicit BBMgr_Samsung_GBBM2_XSR(const BB_SCHEME_PARAMS& params);
  // The partitions, the areas, the page buffers, the layout checks and the special blocks'
  // selection for program and erase.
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
  ~BBMgr_Samsung_GBBM2_XSR() override;

  // The partition entries, the replacements, then each DUT's five special pages. True: stop.
  virtual bool PCBBufferGenerate();
  // Each DUT's special blocks and the replacement of every listed bad block. True: stop.
  virtual bool CalculateReplacementBlks();

  // The 24-bit code of one 512-byte section, as its spare slot holds it: out[0] = slot byte 8,
  // out[1] = byte 9, out[2] = byte 11.
  static void ECC_GenM(const u8* sector, u8 out[3]);

  u8 m_BusWidth;  // bits
  bbm::HostArrays<u8> m_PartiPage;  // partition page per DUT
  XsrPartition m_parts;

 private:
  void SmallPageGet(u32 k, u32 page, DATA_MODE_E& mode, u8* data[4]);
  void CompositePageGet(u32 k, u32 page, DATA_MODE_E& mode, u8* data[4]);
  // Every section's code into its spare slot (byte 10 takes byte 11's former value).
  void PutSectionCodes(u8* page) const;

  GBBM m_gbbm;
};
