// Pieces the skip-style schemes share.
//
//  - SkipSchemeBase: a BadBlockMgr that maps logical blocks onto each socket's good blocks from a
//    start block (the skip walk is BadBlockMgr::SkipTranslate), with the added three-argument
//    BlockNumTranslate slot and the plain skip block counts. Its error scope (which DUTs a
//    translation past the device's end is an error for) and the file name its reports carry
//    are the scheme's.
//  - HostArray: arrays in host memory (bbm::HostArray), given back by their destructor. Special
//    bad-block-mark tables are SpecialBBmarkTable (SpecialMarkTable here).
//  - LeavePageOut / LeavePageOutOn / LeaveBlock0PagesOut: page nulling in PageDataGet, for every
//    DUT, for some DUTs, or for fixed pages of logical block 0.
//  - RequiredGoodReportBadBlock: ReportBadBlock of schemes that fail a socket at the scan for a
//    bad block in their own required-good area.
//  - ZoneBadBlockLimitCheck: the per-zone bad-block limit of the zoned skip schemes.
//  - FixedBlock0Skip: BBMgr_Skip with logical block 0 always on device block 0.
#pragma once
#include <cstddef>

#include "bbm/BBMgr_Skip.h"
#include "bbm/BadBlockMgr.h"
#include "bbm/BadList.h"
#include "bbm/HostServices.h"
#include "bbm/SpecialBBmarkTable.h"
#include "platform/ProgAPI.h"
#include "platform/types.h"

namespace SkipCommon {

// Error scopes of a skip translation past the device's end.
enum class RangeScope {
  AnyDut,      // every DUT, active or not (BBMgr_Skip's three-argument form)
  ActiveDuts,  // only DUTs the board has active (BlockNumTranslate_Skip)
};

// DUT mask of a scope, as SkipTranslate takes it.
u16 ScopeMask(RangeScope scope);

// ---------------------------------------------------------------- host memory

// A zeroed array of T in host memory, given back by the destructor (or by Release).
template <class T>
using HostArray = bbm::HostArray<T>;

// ---------------------------------------------------------------- page data

// Leaves the page out on every DUT: common mode, all four pointers null, so the page is neither
// programmed nor compared.
void LeavePageOut(BadBlockMgr::DATA_MODE_E& mode, u8* data[4]);
// Leaves the page out on the DUTs of dut_mask only: per-DUT mode, the other DUTs keep their
// pointers (a common page stays shared by them).
void LeavePageOutOn(BadBlockMgr::DATA_MODE_E& mode, u8* data[4], u16 dut_mask);
// After the base PageDataGet: common mode, and the page left out on every DUT when block is 0
// and page is one of the count pages listed.
void LeaveBlock0PagesOut(u32 block, u32 page, const u32* pages, std::size_t count,
                         BadBlockMgr::DATA_MODE_E& mode, u8* data[4]);

// ---------------------------------------------------------------- required-good area

// ReportBadBlock of the schemes whose required-good area (start, count blocks) is checked at the
// scan: before Initialize error 32 "not intialized" (reported with file); a block inside the area
// fails each DUT of the mask at once (debug trace "<scheme>::ReportBadBlock() ERROR: ...",
// DutFailReport(READ, 1 << d, block << 12 | 0x800, 0)) and is not listed for it; on the other DUTs
// it is listed as BadBlockMgr::ReportBadBlock does. Returns 1 when the host answered 0 to a
// report, else 0.
int RequiredGoodReportBadBlock(BadBlockMgr& mgr, u16 dut_mask, u32 block, u32 start, u32 count,
                               const char* scheme, const char* file, u16 line);

// ---------------------------------------------------------------- zones

// Per DUT, counts the listed bad blocks of each full zone of 1024 blocks (zone k: 1024k to
// 1024k + 1023, k below zones). A zone with more than limit fails that DUT: the event-log line
// "Too many bad blocks in DUT%d (Zone %d: %d blks)" (DUT counted from 1) and
// DutFailReport(READ, 1 << d, 0, 1); that DUT's later zones are not checked. Returns true when
// the host answered 0 to any of the reports (the job stops).
bool ZoneBadBlockLimitCheck(const BadBlockMgr& mgr, u32 zones, u32 limit);

// ---------------------------------------------------------------- construction

// BadBlockMgr::New<T>, under the name the skip schemes used first.
template <class T>
BadBlockMgr* New(BadBlockMgr::BB_SCHEME_PARAMS* p) {
  return BadBlockMgr::New<T>(p);
}

// "Skip Bad Blocks" except that logical block 0 goes to block 0 on every DUT, bad or not; any
// other block skips from start, error 40 (reported with file) beyond the device on any DUT.
class FixedBlock0Skip : public BBMgr_Skip {
 public:
  FixedBlock0Skip(const BadBlockMgr::BB_SCHEME_PARAMS& params, const char* file)
      : BBMgr_Skip(params), m_file(file) {}

  using BBMgr_Skip::BlockNumTranslate;
  void BlockNumTranslate(u32 logical, u32 phys[4], u32 start) override;

 private:
  const char* m_file;
};

}  // namespace SkipCommon

// A scheme that maps each logical block onto the good blocks of every socket from block 0, like
// BBMgr_Skip, without being one: it adds the three-argument BlockNumTranslate in the slot that
// follows the destructor. Prints no trace of its own.
class SkipSchemeBase : public BadBlockMgr {
 public:
  // file: the name the scheme's error reports carry; scope: the DUTs a translation past the
  // device's end is error 40 for.
  SkipSchemeBase(const BB_SCHEME_PARAMS& params, const char* file,
                 SkipCommon::RangeScope scope = SkipCommon::RangeScope::AnyDut);
  // The same from the 13 values one by one and a mark offset.
  SkipSchemeBase(const char* file, SkipCommon::RangeScope scope, u32 dev_blocks, u32 img_blocks,
                 u32 pages_per_block, u32 blk_bad_max, u32 main_words, u32 spare_words,
                 FlashProgAPI* prog_api_p, u8 data_width, u32 die_avail_start, u32 die_data_start,
                 u32 die_avail_end, u32 die_data_end, u32 whole_avail_size, u32 bb_mark_offset);

  // The three-argument form with start 0.
  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  // min(image blocks, device blocks - maximum bad blocks).
  u32 NumBlocksProgGet() override;
  // NumBlocksProgGet(), through the virtual table.
  u32 NumBlocksReadGet() override;

  // Skip translation counted from block start.
  virtual void BlockNumTranslate(u32 logical, u32 phys[4], u32 start);

 protected:
  const char* FileName() const { return m_file; }

 private:
  const char* m_file;
  SkipCommon::RangeScope m_scope;
};
