// "TI X-Loader and FFX3.0" (0x8D): from the bottom, the X-Loader image and a second boot image,
// each in a fixed area whose bad blocks are skipped (the image slides into the padding blocks
// behind it, which are otherwise left erased), then from the FS start block a FlashFX 3.0 area:
// its bad blocks replaced from an RBA of the job's maximum bad-block count at the device top,
// two map blocks behind the image data, and the BMP page (FlashFXBMP.h) describing the FlashFX
// area alone, built by the top-down walk with replacement entries relative to the FS start.
#pragma once
#include <memory>

#include "bbm/BadBlockMgr.h"
#include "bbm/HostServices.h"
#include "platform/types.h"

class BBMgr_TI_XL_FFX3 : public BadBlockMgr {
 public:
  static constexpr u32 NO_BLOCK = 0xFFFFFFFFu;

  explicit BBMgr_TI_XL_FFX3(const BB_SCHEME_PARAMS& params);

  // The areas from the job, the padding deselected, the map blocks selected.
  void Initialize() override;
  // Boot areas through each socket's block map; the FlashFX area as 0x4C does.
  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  u32 NumBlocksProgGet() override { return m_DataBlocks + 2; }
  u32 NumBlocksReadGet() override { return m_DataBlocks; }
  u32 NumWordsProgPerPageGet(u32 block, u32 page) override;
  u32 NumWordsReadPerPageGet(u32 block, u32 page) override;
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  // The base checks, the paddings per socket, then MapBlocks and BMPBufferGenerate.
  bool BadBlocksReadNotify() override;
  void NewImageDataNotify() override {}
  ~BBMgr_TI_XL_FFX3() override;

  // Each socket's map, replacements, map blocks and BMP pages. True: a socket failure asked to
  // stop the job.
  virtual bool BMPBufferGenerate();
  // Each socket's boot-area map. True: a socket failure asked to stop the job.
  bool MapBlocks();

  u32 m_RBAStart;
  u32 m_RBABlocks;
  u32 m_UBAStart;
  u32 m_DataBlocks;
  bbm::HostArrays<u32> m_TIBlockMap;  // per socket, one entry per device block
  u32 m_Image1Padding;
  u32 m_Image2Padding;
  u32 m_Image1Start;
  u32 m_Image2Start;
  u32 m_FSStart;
  u32 m_Image1Blocks;
  u32 m_Image2Blocks;
  const char* m_Image1StartName;
  const char* m_Image2StartName;
  const char* m_FSStartName;
  const char* m_Image1BlocksName;
  const char* m_Image2BlocksName;
  u32 m_BMPPageBytes;
  u8* m_BMPPage[4][2];  // per socket, copy 0 and copy 1
  u8* m_BlankPage;
  u32 m_LastBlock;
  u32 m_BMPBlock[4];  // per socket the lower map block, NO_BLOCK for none

 private:
  u32 MapEntries() const;

  std::unique_ptr<u8[]> m_PageStore;  // the eight BMP pages and the blank page (run-time heap)
  bool m_Failed[4];                   // sockets failed for their boot areas
};
