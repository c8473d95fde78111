// "Qualcomm V2.1 FlashFXPro 4": a device whose last QMP v2.1 partition holds a FlashFX Pro 4.1
// area. The scheme does no bad-block work itself: it builds "Qualcomm Multiple Partition v2.1"
// (0x73) for the whole device and "Datalight FlashFX Pro 4.1" (0xD2) for the blocks from the FX
// area's first block to the device end, numbered from 0, and routes every call by block. The
// FlashFX map pages (page 0 of its two map blocks) carry the tag FF FF 8A 0C 13 0F BB BB in
// spare bytes 0 to 7 on every socket.
#pragma once
#include "bbm/BadBlockMgr.h"

class BBMgr_QualcommMPF_21_FX4 : public BadBlockMgr {
 public:
  explicit BBMgr_QualcommMPF_21_FX4(const BB_SCHEME_PARAMS& params);
  ~BBMgr_QualcommMPF_21_FX4() override;

  // The registered scheme id built from params (its errors name this scheme's file).
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params, int id);

  void Initialize() override;
  void BlockNumTranslate(u32 block, u32 phys[4]) override;
  u32 NumBlocksProgGet() override;
  u32 NumBlocksReadGet() override;
  // Page 0 of the FX map blocks from 0xD2 with the tag; every other page through 0x73. Reading
  // back takes the image's own pages.
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  int ReportBadBlock(u16 dut_mask, u32 block) override;
  void NewDevicesNotify() override;
  bool BadBlocksReadNotify() override;
  int QueryExpOnChipECCState(int block) override;

  BadBlockMgr* m_pQMPMgr = nullptr;  // "Qualcomm Multiple Partition v2.1", the whole device
  BadBlockMgr* m_pFXMgr = nullptr;   // "Datalight FlashFX Pro 4.1", the FX area from 0
  u32 m_FXstartBlock = 0;
  u32 m_data_offset = 0;
  u32 m_data_offset_blks = 0;

 private:
  BB_SCHEME_PARAMS m_record;  // the construction record the sub-managers' records come from
};
