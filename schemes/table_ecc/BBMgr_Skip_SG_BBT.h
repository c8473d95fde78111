// "Skip_SG_BBT" (0xE3): the image from block 0 on each socket's good blocks (logical blocks below
// dev - max bad), and the SG bad-block table (SGBBTTable, 31-byte header, map length 512) in the
// two highest good blocks as logical blocks dev - 1 (BBT0) and dev - 2 (BBT1), pages 0 and 1.
// With "Hardware ECC" 0 the table pages carry a 16-bit Hamming code per 256 bytes in spare bytes
// 0..15. "Skip_SG_BBT_MPF" (0xF4) is the same with the image in QMP partitions.
#pragma once
#include "bbm/BBMgr_Skip.h"
#include "bbm/HostServices.h"
#include "schemes/table_ecc/SGBBTTable.h"

class BBMgr_SG_BBT : public BBMgr_Skip {
 public:
  explicit BBMgr_SG_BBT(const BB_SCHEME_PARAMS& p);
  ~BBMgr_SG_BBT() override;

  void Initialize() override;
  using BBMgr_Skip::BlockNumTranslate;
  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  u32 NumBlocksProgGet() override;
  u32 NumBlocksReadGet() override;
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  void NewDevicesNotify() override;
  bool BadBlocksReadNotify() override;

  SGBBTTable& Table() { return m_table; }
  u32 HardwareEcc() const { return m_hw_ecc; }
  u32* Map(u32 dut) const { return BlockMap(dut); }

 protected:
  struct Form {
    const char* file;
    const char* dtor_trace;
  };
  BBMgr_SG_BBT(const BB_SCHEME_PARAMS& p, const Form& form);

  // Initialize step 5: the partition steps of 0xF4 (none here).
  virtual void ReadPartitions() {}
  virtual void AllocateMaps();
  // Every DUT's map of the image blocks (the table blocks are entered afterwards).
  virtual void MapData();
  // The logical block carries image data.
  virtual bool IsDataBlock(u32 logical) const;
  virtual u32* BlockMap(u32 dut) const { return m_dwBlockMap[dut]; }
  // The DUT failed while its data were mapped.
  virtual bool MappingFailed(u32) const { return false; }

  Form m_form;
  SGBBTTable m_table;
  u32 m_hw_ecc = 0;
  bbm::HostArrays<u32> m_dwBlockMap;
};
