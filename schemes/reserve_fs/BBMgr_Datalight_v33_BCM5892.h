// "FlashFX Pro 3.3 with BCM5892" (0xD0): 0xCE with the header pages' spare area
// as that controller reads it: a FlashFX spare tag, the 3-byte software Hamming
// code of each 512 bytes of main area from "ECC store from" on, and a 2-byte
// code over the tag bytes behind them. 512- and 2048-byte pages.
#pragma once
#include "platform/types.h"
#include "schemes/reserve_fs/BBMgr_Datalight_v33.h"

class BBMgrDatalight_v33_BCM5892 : public BBMgrDatalight_v33 {
 public:
  explicit BBMgrDatalight_v33_BCM5892(const BB_SCHEME_PARAMS &params);

  void Initialize() override;
  void PageDataGet(u32 block, u32 page, DATA_MODE_E &mode, u8 *data[4],
                   ImagePageInfo &window) override;
  bool BadBlocksReadNotify() override { return BBMgrDatalight_v33::BadBlocksReadNotify(); }
  ~BBMgrDatalight_v33_BCM5892() override;

  // The tag, codes and tag code in the spare area of one header page (bus
  // order).
  void HeaderSpareSet(u8 *page);

  u16 m_EccStoreFrom;
};
