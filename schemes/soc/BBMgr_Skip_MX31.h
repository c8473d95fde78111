// "Skip_MX31" (0x86): the image skips each socket's bad blocks from block 0 (logical blocks below
// dev - max - 4 are programmed); its last four logical blocks go to the four highest good blocks
// of each device, and the first eight pages of each of them receive that socket's patched copy of
// the image's DPS block (ImxDpsScheme) with the NFC Hamming check bytes of its first twelve
// 528-byte sectors. For 2048 + 64-byte pages, programmed as four sectors of 512 + 16 bytes.
#pragma once
#include "schemes/soc/ImxTopBlocks.h"

class BBMgr_Skip_MX31 : public ImxDpsScheme {
 public:
  explicit BBMgr_Skip_MX31(const BB_SCHEME_PARAMS& p);
  ~BBMgr_Skip_MX31() override;

  void Initialize() override;
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  bool BadBlocksReadNotify() override;
};
