// A scheme that supplies only the pure operations (the image 1:1), to test the base behaviour,
// with the protected helpers opened for the tests.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "support/SchemeDriver.h"

// Maps each logical block to the same physical number on all four DUTs, which gives the tests a
// manager they can construct while everything else stays with the base class. A test builds it
// directly from a Geometry, or lets a driver call Construct with a parameter record, where the
// mark offset is fixed at 0.
class LinearScheme : public BadBlockMgr {
 public:
  LinearScheme(const schemetest::Geometry& g, FlashProgAPI* api, u32 mark_offset = 0)
      : BadBlockMgr(g.dev_blocks, g.img_blocks, g.pages_per_block, g.blk_bad_max, g.main_words,
                    g.spare_words, api, g.data_width, g.die_avail_start, g.die_data_start,
                    g.die_avail_end, g.die_data_end, g.whole_avail_size, mark_offset) {}
  explicit LinearScheme(const BB_SCHEME_PARAMS& p)
      : BadBlockMgr(p.dev_blocks, p.img_blocks, p.pages_per_block, p.blk_bad_max, p.main_words,
                    p.spare_words, p.prog_api_p, p.data_width, p.die_avail_start,
                    p.die_data_start, p.die_avail_end, p.die_data_end, p.whole_avail_size, 0) {}

  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) {
    return new (ALIGNED_BUF_PHAPI) LinearScheme(*p);
  }

  void BlockNumTranslate(u32 logical, u32 phys[4]) override {
    for (int d = 0; d < 4; ++d) phys[d] = logical;
  }
  // The smaller of the two sizes: 12 image blocks on a 16-block device give 12.
  u32 NumBlocksProgGet() override { return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks; }
  u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }

  using BadBlockMgr::BBMarkerOffsetOptionRead;
  using BadBlockMgr::SkipTranslate;
};
