// "Samsung GBBM2_UPCB" (0x1C): a GBBM version-2 image that carries its special blocks itself. The
// blocks, replacements, PCB and map pages are those of "Samsung GBBM2" (see GBBM.h); on pages of
// 1024 or 2048 main words (four 512-byte sections) page 0 of each PCB block is the image's own
// page with the PCB header over its first two sections, and page 1 the composed map.
//
// Logical blocks 0 .. L-1 are image blocks, L, L+1, L+2 the special blocks (first unlocked PCB
// block, second unlocked PCB block, locked PCB block); read jobs cover all of them. The image's
// copy of the locked PCB block is logical block L+2 ("LPCB location in image file" 0) or the
// image's last block (1 and 2; 1 also reads the device's block back there).
#pragma once
#include "bbm/BadBlockMgr.h"
#include "schemes/reserve_fs/GBBM.h"

class BBMgr_GBBM2_UPCB : public BadBlockMgr, public GBBM2Members {
 public:
  explicit BBMgr_GBBM2_UPCB(const BB_SCHEME_PARAMS& params);
  // Reads the areas and the locked PCB block's place in the image, allocates the page buffers and
  // checks the layout; selects no block.
  void Initialize() override;
  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  u32 NumBlocksProgGet() override { return m_logical_blocks + kSpecialBlocks; }
  u32 NumBlocksReadGet() override { return m_logical_blocks + kSpecialBlocks; }
  u32 NumWordsProgPerPageGet(u32 block, u32 page) override;
  u32 NumWordsReadPerPageGet(u32 block, u32 page) override;
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  // Location 1 reads the locked PCB block into the image's last block.
  void PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) override;
  // The base checks, then PCBBufferGenerate.
  bool BadBlocksReadNotify() override;
  void NewImageDataNotify() override {}
  ~BBMgr_GBBM2_UPCB() override;

  // Replacements, then each DUT's PCB and map pages. True: stop the job.
  virtual bool PCBBufferGenerate();
  // Each DUT's special blocks and the replacement of every listed bad block. True: stop the job.
  virtual bool CalculateReplacementBlks();
  // Page `page` of any image block, for all DUTs (mode 0): inside the window from there, else
  // copied from the host's image into a page of the scheme's own (a page the host cannot give is
  // error 40, as is a page past the image).
  virtual void PageDataGetExtra(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                ImagePageInfo& window);

  u32 m_LPCB_Location;  // 0: logical block L+2; 1, 2: the image's last block
  bbm::HostArray<u8> m_pExtraPage;  // an image page from outside the window

 private:
  void LargePageGet(u32 block, u32 k, u32 page, DATA_MODE_E& mode, u8* data[4],
                    ImagePageInfo& window);

  GBBM m_gbbm;
};
