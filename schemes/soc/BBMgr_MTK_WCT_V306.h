// "MTK WCT/SE2/CS5 Style V306" (0xB9): the WCT layout of BBMgr_MTK_WCT.h as a later revision of
// the image tool writes it.
//   - format 1: a B-Image (attribute bit 7) is the last code partition and a U-Image (bit 4) may
//     stand before it; the list and space pages leave the U-Image's entry as the image has it and
//     carry both extents in the space page's special slot
//   - FMD 5: a partition with bit 6 is rotated by one block (its first physical block serves its
//     last logical block) and gets table pages; the replacement records are emptied for each new
//     set of devices
//   - the extended header is built per socket with the boot page, and patched where it lies in
//     each header block's own image pages
//   - no developer traces
#pragma once
#include "schemes/soc/BBMgr_MTK_WCT.h"

class BBMgr_MTK_WCT_V306 : public BBMgr_MTK_WCT {
 public:
  explicit BBMgr_MTK_WCT_V306(const BB_SCHEME_PARAMS& params);
  ~BBMgr_MTK_WCT_V306() override;
  void NewDevicesNotify() override;

 protected:
  void CheckFormat1Images() override;
  void AfterCodePartition(u32 dut, u32 k, u32* map, u32* remap) override;
};
