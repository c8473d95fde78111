// "Datalight FlashFX Tera" (0x107): a reserve of m_blk_bad_max + 2 blocks at
// the device top (20 per 1024 blocks by default). Image blocks keep their
// numbers; each bad image block is replaced from the top m_blk_bad_max blocks.
// The last logical block is the header block: its pages take the dBBM5.00
// header (DbbmHeader.h) with a spare tag and the software Hamming code of each
// 512 bytes from "ECC store from" on, programmed into a good block at the top.
#pragma once
#include <memory>

#include "bbm/BadBlockMgr.h"
#include "platform/types.h"

class BBMgr_Datalight_FlashFX_Tera : public BadBlockMgr {
 public:
  explicit BBMgr_Datalight_FlashFX_Tera(const BB_SCHEME_PARAMS &params);

  void Initialize() override;
  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  u32 NumBlocksProgGet() override { return m_img_blocks; }
  u32 NumBlocksReadGet() override { return m_img_blocks; }
  void PageDataGet(u32 block, u32 page, DATA_MODE_E &mode, u8 *data[4],
                   ImagePageInfo &window) override;
  bool BadBlocksReadNotify() override;
  void NewImageDataNotify() override {}
  ~BBMgr_Datalight_FlashFX_Tera() override;

  // Each socket's header (8-bit layout, CRC, then bus order). Returns false.
  virtual bool BMPBufferGenerate();

  u32 HeaderLogicalBlock() const { return m_img_blocks - 1; }
  // The tag and the codes in the spare area of one header page (bus order).
  void HeaderSpareSet(u8 *page);

  u32 m_HeaderBytes;
  u8 *m_HeaderBuf[4];
  u8 *m_PageBuf[4];
  u32 m_ReservedAreaBlocks;
  u32 m_SerialNumber;
  u32 m_HeaderPhyBlock[4];
  u32 m_HeaderPhyBlockNext[4];
  u32 m_ECCStoreFrom_Byte;

 private:
  std::unique_ptr<u8[]> m_Store[8];  // the header and page buffers (run-time heap)
};
