// "XSR with ADI solution" (0xAC): the GBBM 2.2 layout of BBMgr_GBBM2_PIA_RFS121 for a system whose
// first eight blocks are a boot area. The boot code ("BootCode SizeBlock" blocks) goes to the start
// of the device past its bad blocks, the rest of blocks 0-7 stays unprogrammed; the user block
// area starts at block 8 and its logical blocks are the physical blocks of the same number. Boot
// blocks get no replacement and are in no map. The locked PCB page names the second locked PCB
// block; composed map pages carry an empty map page in sectors 2-3; large pages carry a 3-byte
// Hamming code of their own (GetECC).
//
// The device must be covered by the image and end with the RBA: special block k is then logical
// block RBA start + k, which is also the block after the image blocks.
#pragma once
#include "schemes/reserve_fs/BBMgr_GBBM2_PIA_RFS121.h"

class BBMgr_ADI_XSR : public BBMgr_GBBM2_PIA_RFS121 {
 public:
  explicit BBMgr_ADI_XSR(const BB_SCHEME_PARAMS& params);
  // The partitions, the areas and the boot code's size, the page buffers, the layout checks and
  // the program selection (boot area past the boot code out, the six special blocks in, the rest
  // of the RBA out).
  void Initialize() override;
  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  // The base checks, the boot area's bad blocks, then PCBBufferGenerate.
  bool BadBlocksReadNotify() override;

  // The 3-byte code of 512 bytes in a large page's spare bytes 8-10: the complemented parity
  // pairs Pn, Pn' of the bit addresses (byte index x 8 + bit), packed by the bus width.
  static void GetECC(const u8* data, u8 ecc[3], u32 word_size);

  static constexpr u32 kBootArea = 8;

  u32 m_dwBootLoaderBlks;
};
