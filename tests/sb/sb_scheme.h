// The operations tests' scheme with the answers the Super-Boost path cares about: a common page
// handed out as a copy, per-DUT pages written into the window the manager is given, and short
// pages.
#pragma once
#include <cstring>
#include <vector>

#include "ops/OpsJob.h"

namespace sbtest {

constexpr u32 kSbSchemeId = 0xFEEE;

struct SbSchemeConfig {
  bool common_copy = false;       // mode 0 with a copy of the window's page
  bool per_dut_in_window = false; // mode 1; the page (image page, main XORed per DUT) is
                                  // generated into the window first
  u32 short_words = 0;            // NumWordsProgPerPageGet answer when nonzero
};

inline SbSchemeConfig& SbConfig() {
  static SbSchemeConfig c;
  return c;
}

class SbScheme : public opstest::OpsScheme {
 public:
  using OpsScheme::OpsScheme;

  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) {
    return new (ALIGNED_BUF_PHAPI)
        SbScheme(p->dev_blocks, p->img_blocks, p->pages_per_block, p->blk_bad_max, p->main_words,
                 p->spare_words, p->prog_api_p, p->data_width, p->die_avail_start,
                 p->die_data_start, p->die_avail_end, p->die_data_end, p->whole_avail_size, 0);
  }

  u32 NumWordsProgPerPageGet(u32 block, u32 page) override {
    if (SbConfig().short_words != 0) return SbConfig().short_words;
    return OpsScheme::NumWordsProgPerPageGet(block, page);
  }

  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override {
    const SbSchemeConfig& c = SbConfig();
    if (c.per_dut_in_window) {
      const std::vector<u8> img = opstest::ImagePage(block, page);
      BadBlockMgr::PageDataGet(block, page, mode, data, window);
      std::memcpy(data[0], img.data(), img.size());
      mode = DATA_MODE_PER_DUT;
      for (int d = 0; d < 4; ++d) {
        buf_[d] = img;
        for (u32 k = 0; k < opstest::kMainBytes; ++k) buf_[d][k] ^= opstest::PerDutKey(d);
        data[d] = buf_[d].data();
      }
      return;
    }
    OpsScheme::PageDataGet(block, page, mode, data, window);
    if (c.common_copy && mode == DATA_MODE_COMMON) {
      copy_.assign(data[0], data[0] + opstest::kPageBytes);
      data[0] = copy_.data();
    }
  }

 private:
  std::vector<u8> buf_[4];
  std::vector<u8> copy_;
};

}  // namespace sbtest
