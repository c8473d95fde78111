// "TI X-Loader and FFX3.0" (0x8D): from the bottom, the X-Loader image and a second boot image,
// each in a fixed area whose bad blocks are skipped (the image slides into the padding blocks
// behind it, which are otherwise left erased), then from the FS start block a FlashFX 3.0 area:
// its bad blocks replaced from an RBA of the job's maximum bad-block count at the device top,
// two map blocks behind the image data, and the BMP page (FlashFXBMP.h) describing the FlashFX
// area alone, built by the top-down walk with replacement entries relative to the FS start.
#pragma once
#include "bbm/HostServices.h"
#include "platform/types.h"
#include "schemes/reserve_fs/FlashFXBMP.h"

class BBMgr_TI_XL_FFX3 : public FlashFXBMP::MapScheme {
 public:
  explicit BBMgr_TI_XL_FFX3(const BB_SCHEME_PARAMS& params);

  // The areas from the job, the padding deselected, the map blocks selected.
  void Initialize() override;
  // Boot areas through each socket's block map; the FlashFX area as 0x4C does.
  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  // The base checks, the paddings per socket, then MapBlocks and BMPBufferGenerate.
  bool BadBlocksReadNotify() override;
  ~BBMgr_TI_XL_FFX3() override;

  // Each socket's map, replacements, map blocks and BMP pages. True: a socket failure asked to
  // stop the job.
  bool BMPBufferGenerate() override;
  // Each socket's boot-area map. True: a socket failure asked to stop the job.
  bool MapBlocks();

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

 private:
  bool m_Failed[4];                   // sockets failed for their boot areas
};
