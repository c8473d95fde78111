/*
 * Gives skip-style schemes their common steps: block translation, leaving pages out, and failing
 * sockets over bad blocks. Both classes here hand the walk over good blocks to SkipTranslate and
 * decide only its start, its DUT mask and which blocks bypass it. The free functions keep no
 * state; they work on the manager or page pointers passed in.
 */
#include "bbm/SkipCommon.h"

#include <cstdio>

#include "host/LM_Phapi.h"
#include "platform/debug.h"

namespace SkipCommon {

// The active mask is read anew at each call, so a manager follows the DUTs active at translation
// time, not at construction.
u16 ScopeMask(RangeScope scope) {
  return scope == RangeScope::AnyDut ? static_cast<u16>(0xF) : ::ActiveDUTMaskGet();
}

// ---------------------------------------------------------------- page data

void LeavePageOut(BadBlockMgr::DATA_MODE_E& mode, u8* data[4]) {
  mode = BadBlockMgr::DATA_MODE_COMMON;
  for (int d = 0; d < 4; ++d) data[d] = nullptr;
}

void LeavePageOutOn(BadBlockMgr::DATA_MODE_E& mode, u8* data[4], u16 dut_mask) {
  // Per-DUT mode lets the pointers differ: mask 0x5 nulls data[0] and data[2] and leaves data[1]
  // and data[3] as they were.
  mode = BadBlockMgr::DATA_MODE_PER_DUT;
  for (int d = 0; d < 4; ++d)
    if ((dut_mask & (1u << d)) != 0) data[d] = nullptr;
}

void LeaveBlock0PagesOut(u32 block, u32 page, const u32* pages, std::size_t count,
                         BadBlockMgr::DATA_MODE_E& mode, u8* data[4]) {
  // Common mode is set even when the page is not listed, replacing whatever mode the caller passed
  // in.
  mode = BadBlockMgr::DATA_MODE_COMMON;
  if (block != 0) return;
  for (std::size_t i = 0; i < count; ++i)
    if (pages[i] == page) {
      LeavePageOut(mode, data);
      return;
    }
}

// ---------------------------------------------------------------- required-good area

int RequiredGoodReportBadBlock(BadBlockMgr& mgr, u16 dut_mask, u32 block, u32 start, u32 count,
                               const char* scheme, const char* file, u16 line) {
  if (!mgr.m_is_initialized)
    mgr.m_prog_api_p->ExceptionRaise(ALG_ERR_ASSERT, line, file, "not intialized");
  // The sum is 64 bits wide so that an area reaching the top of the u32 range does not wrap. Start
  // 1 with count 3 covers blocks 1 to 3; count 0 covers none.
  const bool inside = block >= start && static_cast<u64>(block) < static_cast<u64>(start) + count;
  if (!inside) {
    // The qualified name bypasses the virtual table. A scheme's ReportBadBlock override that calls
    // this function would otherwise be entered again without end.
    mgr.BadBlockMgr::ReportBadBlock(dut_mask, block);
    return 0;
  }
  int result = 0;
  for (u32 d = 0; d < BadBlockMgr::kMaxSockets; ++d) {
    if ((dut_mask & (1u << d)) == 0) continue;
    dbgprintf(
        "%s::ReportBadBlock() ERROR:  badblk#%u found within the block#%u~#%u is not "
        "allowed\n",
        scheme, block, start, start + count - 1);
    // The loop goes on after an answer of 0, so every DUT of the mask gets its report. Block 3 is
    // reported at address 0x3800.
    if (mgr.m_prog_api_p->DutFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << d),
                                        block << 12 | 0x800, 0) == 0)
      result = 1;
  }
  return result;
}

// ---------------------------------------------------------------- zones

bool ZoneBadBlockLimitCheck(const BadBlockMgr& mgr, u32 zones, u32 limit) {
  bool stop = false;
  for (u32 d = 0; d < BadBlockMgr::kMaxSockets; ++d) {
    for (u32 k = 0; k < zones; ++k) {
      const u64 lo = static_cast<u64>(k) * 1024;
      const u32 count = bbm::BadList::Of(mgr, d).CountIn(lo, lo + 1024);
      // A count equal to limit still passes.
      if (count <= limit) continue;
      if (bbm::FailSocketF(mgr.m_prog_api_p, d, 0, 1,
                           "Too many bad blocks in DUT%u (Zone %u: %u blks)", d + 1, k, count))
        stop = true;
      // Leaves only this DUT's zones; the next DUT is still checked.
      break;
    }
  }
  return stop;
}

// ---------------------------------------------------------------- fixed block 0

void FixedBlock0Skip::BlockNumTranslate(u32 logical, u32 phys[4], u32 start) {
  // Block 0 never reaches SkipTranslate, so neither the bad-block list nor start can move it.
  if (logical == 0) {
    for (u32 d = 0; d < kMaxSockets; ++d) phys[d] = 0;
    return;
  }
  SkipTranslate(logical, phys, start, 0xF, m_file, __LINE__);
}

}  // namespace SkipCommon

// ---------------------------------------------------------------- SkipSchemeBase

SkipSchemeBase::SkipSchemeBase(const BB_SCHEME_PARAMS& params, const char* file,
                               SkipCommon::RangeScope scope)
    : BadBlockMgr(params), m_file(file), m_scope(scope) {}

SkipSchemeBase::SkipSchemeBase(const char* file, SkipCommon::RangeScope scope, u32 dev_blocks,
                               u32 img_blocks, u32 pages_per_block, u32 blk_bad_max, u32 main_words,
                               u32 spare_words, FlashProgAPI* prog_api_p, u8 data_width,
                               u32 die_avail_start, u32 die_data_start, u32 die_avail_end,
                               u32 die_data_end, u32 whole_avail_size, u32 bb_mark_offset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_block, blk_bad_max, main_words, spare_words,
                  prog_api_p, data_width, die_avail_start, die_data_start, die_avail_end,
                  die_data_end, whole_avail_size, bb_mark_offset),
      m_file(file),
      m_scope(scope) {}

void SkipSchemeBase::BlockNumTranslate(u32 logical, u32 phys[4]) {
  // This is a virtual call, so a derived class that overrides the three-argument form changes both
  // forms.
  BlockNumTranslate(logical, phys, 0);
}

void SkipSchemeBase::BlockNumTranslate(u32 logical, u32 phys[4], u32 start) {
  SkipTranslate(logical, phys, start, SkipCommon::ScopeMask(m_scope), m_file, __LINE__);
}

u32 SkipSchemeBase::NumBlocksProgGet() {
  // With 1024 device blocks and at most 20 bad, room is 1004, so an image of 1010 blocks is cut to
  // 1004. The subtraction is unsigned and relies on the bad-block maximum not exceeding the device
  // blocks.
  const u32 room = m_dev_blocks - m_blk_bad_max;
  return m_img_blocks < room ? m_img_blocks : room;
}

u32 SkipSchemeBase::NumBlocksReadGet() { return NumBlocksProgGet(); }
