// "H4XX UBIFS Style" (0x104): the UBI image-header layout of "UBIFS Multiple Partition Style"
// with the blank-page rule: a UBI partition's template page goes only where the image shows an
// erased block. A UBI data block whose image page 0 is all 0xFF (spare included) is programmed
// as an empty UBI block (page 0 the template page, the other pages left erased); a spare UBI
// block gets the template page only when the image's page 0 at its logical position is blank.
// Template page i is read from image offset (i + 1) x 2112; a spare range may not reach the
// end of the logical space.
#pragma once
#include "schemes/reserve_fs/BBMgr_UBIFSMPF.h"

class BBMgr_H4XX_UBIFS : public BBMgr_UBIFSMPF {
 public:
  static constexpr u32 kTemplateStride = 2112;

  explicit BBMgr_H4XX_UBIFS(const BB_SCHEME_PARAMS& params);
  ~BBMgr_H4XX_UBIFS() override;

  void Initialize() override;
  using BBMgr_Skip::BlockNumTranslate;
  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  // The blank-page rule.
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  // The maps as 0x11A builds them, then the blank-page bookkeeping cleared.
  bool BadBlocksReadNotify() override;

  u32 blankdatacheck;   // 1: page 0 of currentblocknum was blank and was replaced
  u32 currentblocknum;  // logical block of that decision

 protected:
  BBMgr_H4XX_UBIFS(const Options& opt, const BB_SCHEME_PARAMS& params);

  // The steps of Initialize up to the map allocation (header, selections, maps), with the
  // bookkeeping cleared; the schemes that build their template pages run these first.
  void InitializeLayout();
  // Its first part: the base set-up, the bookkeeping cleared and the image header read.
  void BeginLayout();
  // The step after the template pages: the spare ranges traced, then the all-0xFF page
  // (blank_bytes as AllocateBlankPage takes them).
  void FinishLayout(u32 blank_bytes = 0);
};
