// "Datalight FlashFX Pro 3.3" (0xCE): a reserve of m_blk_bad_max + 2 blocks at
// the device top. The image goes block for block; each bad image block is
// replaced from the top m_blk_bad_max blocks (deselected for the image), and
// one of two good header blocks there (logical block img - 2) takes the
// socket's dBBM5.00 header (DbbmHeader.h).
#pragma once
#include <memory>

#include "bbm/BadBlockMgr.h"
#include "platform/types.h"

class BBMgrDatalight_v33 : public BadBlockMgr {
 public:
  explicit BBMgrDatalight_v33(const BB_SCHEME_PARAMS &params);

  void Initialize() override;
  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  u32 NumBlocksProgGet() override { return m_img_blocks; }
  u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
  void PageDataGet(u32 block, u32 page, DATA_MODE_E &mode, u8 *data[4],
                   ImagePageInfo &window) override;
  // The base checks, then each socket's header blocks and replacements, then
  // the headers.
  bool BadBlocksReadNotify() override;
  void NewImageDataNotify() override {}
  ~BBMgrDatalight_v33() override;

  // Each socket's header (8-bit layout, CRC, then bus order). Returns false.
  virtual bool BMPBufferGenerate();

  // The logical header block and the header pages of a PageDataGet call.
  u32 HeaderLogicalBlock() const { return m_img_blocks - 2; }
  bool IsHeaderPage(u32 block, u32 page) const;

  u32 m_HeaderBytes;
  u8 *m_HeaderBuf[4];
  u8 *m_HeaderPage[4];
  u32 m_ReservedAreaBlocks;
  u32 m_SerialNumber;
  u32 m_HeaderPhyBlock[4];
  u32 m_HeaderPhyBlockNext[4];

 private:
  std::unique_ptr<u8[]> m_Store[8];  // the header and page buffers (run-time heap)
};
