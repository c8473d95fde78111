// "Samsung GBBM2" (0x21): a GBBM version-2 image. The image's blocks go one to one into the user
// block area from "UBA area: Start block" on; each bad UBA block is replaced by a good block of
// the reserved block area at the device end (locked-area blocks top-down, unlocked-area blocks
// bottom-up); three special RBA blocks per DUT carry the PCB pages and the two map pages that
// record every replacement (see GBBM.h).
//
// Logical blocks 0 .. L-1 are image blocks, L, L+1, L+2 the special blocks: first unlocked PCB
// block (PCB and unlocked map), second unlocked PCB block (all 0xFF) and locked PCB block (PCB,
// image pages 2-3, locked map). Read jobs cover the image blocks only.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "schemes/reserve_fs/GBBM.h"

class BBMgr_GBBM2 : public BadBlockMgr, public GBBM2Members {
 public:
  explicit BBMgr_GBBM2(const BB_SCHEME_PARAMS& params);
  // Reads the areas, allocates the page buffers, checks the layout and selects the special
  // blocks for program and erase.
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
  ~BBMgr_GBBM2() override;

  // Replacements, then each DUT's PCB and map pages. True: stop the job.
  virtual bool PCBBufferGenerate();
  // Each DUT's special blocks and the replacement of every listed bad block. True: stop the job.
  virtual bool CalculateReplacementBlks();

  u8 m_bus_width;  // bits

 private:
  void LargePageGet(u32 block, u32 k, u32 page, DATA_MODE_E& mode, u8* data[4],
                    ImagePageInfo& window);

  GBBM m_gbbm;
};
