// The scheme side shared by the RBA table schemes (the design in RBA4LGE.h): the areas, each
// socket's block map and table page, the translation through the maps and the bad-block
// notification. Info is the scheme's table header.
//
// A scheme sets the areas and buffers in its Initialize and supplies MapBlocks and
// BMPBufferGenerate; its destructor posts its own trace, then this one gives the buffers back.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/HostServices.h"
#include "schemes/reserve_fs/RBA4LGE.h"

template <class Info>
class RBATableScheme : public BadBlockMgr {
 public:
  using BadBlkInfo = Info;

  // The base checks (block 0 among them unless the scheme handles it in MapBlocks); when no
  // answer stops, MapBlocks and BMPBufferGenerate.
  bool BadBlocksReadNotify() override {
    if (BadBlocksCheck(m_block0_checked)) return true;
    const bool stop = MapBlocks();
    BMPBufferGenerate();
    return stop;
  }
  void BlockNumTranslate(u32 block, u32 phys[4]) override {
    RBA4LGE::Translate(m_RBABlockMap, m_dev_blocks, block, phys, m_prog_api_p, m_file);
  }
  // Gives back the table pages, the maps, then the fill page.
  ~RBATableScheme() override {
    m_RBAPageBuf.Release();
    m_RBABlockMap.Release();
    m_FillPage.Release();
  }

  // Each socket's replacements, header and map. True: a socket failure asked to stop.
  virtual bool MapBlocks() = 0;
  // Each socket's table page.
  virtual void BMPBufferGenerate() = 0;

  u32 m_usRBAStart = 0;
  u32 m_RBABlocks = 0;
  u32 m_UBAStart = 0;
  bbm::HostArrays<u8> m_RBAPageBuf;
  BadBlkInfo m_stBadBlkInfo[4] = {};
  bbm::HostArrays<u32> m_RBABlockMap;
  // The other pages of the table blocks, for the schemes that do not program the image's there.
  bbm::HostArray<u8> m_FillPage;

 protected:
  // file: the source file named in error reports.
  RBATableScheme(const BB_SCHEME_PARAMS& params, const char* file, bool block0_checked)
      : BadBlockMgr(params), m_file(file), m_block0_checked(block0_checked) {}

  const char* m_file;

 private:
  const bool m_block0_checked;
};
