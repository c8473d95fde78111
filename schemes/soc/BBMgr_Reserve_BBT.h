// "BBM_Reserve_BBT" (0x11E): the Monahans relocation-table layout (MonahansNRTable.h) with the
// 6-byte code of each sector in the table page's spare area (as 0x6C); a device that lists block
// 4015 as bad is failed.
#pragma once
#include "schemes/soc/MonahansNRTable.h"

class BBMgr_Reserve_BBT : public MonahansNRScheme {
 public:
  explicit BBMgr_Reserve_BBT(const BB_SCHEME_PARAMS& params);

 protected:
  // "Block 4015 is bad on Skt%d \n" and a failure report for each DUT that lists it.
  bool DeviceCheck() override;
};
