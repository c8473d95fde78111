// "Skip with Check image ECC": skip bad blocks, except that logical block 0 always goes to
// block 0 on every DUT, bad or not. A bad block 0 does not fail the DUT, and the erase works on
// the translated blocks of the image only.
#include <cstdio>

#include "bbm/BBMgr_Skip.h"
#include "bbm/SkipCommon.h"
#include "platform/debug.h"

namespace {

const char kFile[] = "BBMgr_Skip_with_Check_image_ECC";

class BBMgr_Skip_with_Check_image_ECC : public BBMgr_Skip {
 public:
  using BBMgr_Skip::BBMgr_Skip;
  ~BBMgr_Skip_with_Check_image_ECC() override {
    dbgprintf("BBMgr_Skip_with_Check_image_ECC: dtor\n");
  }

  bool BadBlocksReadNotify() override;
  bool NeedBBMStyleErase() override { return true; }

  using BBMgr_Skip::BlockNumTranslate;
  // Logical 0 -> block 0 on every DUT; any other block skips from start, error 40 beyond the
  // device on any DUT.
  void BlockNumTranslate(u32 logical, u32 phys[4], u32 start) override {
    if (logical == 0) {
      for (u32 d = 0; d < kMaxSockets; ++d) phys[d] = 0;
      return;
    }
    SkipTranslate(logical, phys, start, 0xF, kFile, __LINE__);
  }
};

// The base checks without the bad-block-0 check: a listed block 0 is also left out of the
// required-good-area test.
bool BBMgr_Skip_with_Check_image_ECC::BadBlocksReadNotify() {
  bool stop = false;
  char text[80];
  const u64 good_start = m_needed_good_blk_start;
  const u64 good_end = good_start + m_needed_good_blk_size;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    const u32 socket = SocketNumChange(d + 1);
    bool finding = false;
    if (m_bad_blk_cnt[d] > m_blk_bad_max) {
      std::snprintf(text, sizeof text, "To many bad blocks on Skt%u, need:%u blocks", socket,
                    m_bad_blk_cnt[d] + 1);
      m_bad_blk_cnt[d] = m_blk_bad_max;
      finding = true;
    } else {
      for (u32 i = 0; i < m_bad_blk_cnt[d] && !finding; ++i) {
        const u32 b = m_bad_blk_table[d][i].dwBadBlk;
        if (b != 0 && b >= good_start && b < good_end) {
          std::snprintf(text, sizeof text, "Bad block in Required good block area on Skt%u",
                        socket);
          finding = true;
        }
      }
    }
    if (!finding) continue;
    m_prog_api_p->EvtLogPost(text);
    if (m_prog_api_p->DutFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << d), 0, 1) == 0)
      stop = true;
  }
  return stop;
}

}  // namespace

BB_SCHEME_REGISTER(0xFE, "Skip with Check image ECC", "BBMgr_Skip_with_Check_image_ECC",
                   &BadBlockMgr::New<BBMgr_Skip_with_Check_image_ECC>);
