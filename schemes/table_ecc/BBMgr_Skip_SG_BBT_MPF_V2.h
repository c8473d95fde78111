// "Skip SG BBT MPF V2" (0x110): the image in 16 QMP partitions (Start, End, Length, Attribute),
// each skip-mapped from its Start, and the SG bad-block table (SGBBTTable, 64-byte header, map
// length a quarter of the blocks) in the two highest good blocks as logical blocks dev - 1 (BBT0)
// and dev - 2 (BBT1), pages 0-1 and again 2-3, each page two 1024-byte sectors with their BCH
// parity. At power-up the tables in the two top blocks give the bad blocks instead of the marks.
// "Skip SG BBT MPF V2 2PBBT" (0x12F) writes pages 0-1 only; "Skip SG BBT MPF BCH4" (0x135)
// writes no table and scans the marks.
#pragma once
#include "bbm/BBMgr_Skip.h"
#include "schemes/partition/PartitionMap.h"
#include "schemes/table_ecc/SGBBTTable.h"

class BBMgr_Skip_SG_BBT_MPF_V2 : public BBMgr_Skip {
 public:
  explicit BBMgr_Skip_SG_BBT_MPF_V2(const BB_SCHEME_PARAMS& p);
  ~BBMgr_Skip_SG_BBT_MPF_V2() override;

  void Initialize() override;
  using BBMgr_Skip::BlockNumTranslate;
  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  u32 NumBlocksProgGet() override;
  u32 NumBlocksReadGet() override;
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  void NewDevicesNotify() override;
  bool BadBlocksReadNotify() override;
  BB_MARK_STYLE_E BB_QueryStyle() override;
  int BB_InitialHandleBBMark() override;
  int BB_TableQueryPage(int index, int& block, int& page) override;
  bool BB_TableAnalyzeResult(int index, u16* data[4]) override;
  int BB_TableGetNumPages() override;
  bool BB_GetBadBlockInfo(u8* info) override;

  bool IsPartitionUsed(u32 index) const { return m_part.IsPartitionUsed(index); }
  PartitionMap& Partitions() { return m_part; }
  SGBBTTable& Table() { return m_table; }

 protected:
  struct Form {
    const char* file;
    const char* dtor_trace;
    u32 table_pages;  // table pages handed out per table block: 4, 2 or 0 (no table written)
    BB_MARK_STYLE_E style;
  };
  BBMgr_Skip_SG_BBT_MPF_V2(const BB_SCHEME_PARAMS& p, const Form& form);

 private:
  Form m_form;
  PartitionMap m_part;
  SGBBTTable m_table;
};

class BBMgr_Skip_SG_BBT_MPF_V2_2PBBT : public BBMgr_Skip_SG_BBT_MPF_V2 {
 public:
  explicit BBMgr_Skip_SG_BBT_MPF_V2_2PBBT(const BB_SCHEME_PARAMS& p);
};

class BBMgr_Skip_SG_BBT_MPF_BCH4 : public BBMgr_Skip_SG_BBT_MPF_V2 {
 public:
  explicit BBMgr_Skip_SG_BBT_MPF_BCH4(const BB_SCHEME_PARAMS& p);
};
