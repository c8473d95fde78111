// "Multiple Partition Uboot" (0xB8): the generic multi-partition map with the last two blocks of
// the device kept for the Linux-style bad-block table a U-Boot or Linux driver on the i.MX NAND
// flash controller reads: "Bbt0" in page 0 of the last block, the mirror "1tbB" in the block
// below, each built in main-then-spare order, given the controller's Reed-Solomon ECC per
// 512-byte sector and stored in its four-sector order (NFCTablePage's layout). Their other pages
// stay erased. With detection on, a block is bad on a DUT whose page 0 differs from 0xFF at
// bytes 512, 517 and 2048 together.
#pragma once
#include <memory>

#include "schemes/partition/BBMgr_GenericMPF.h"
#include "schemes/table_ecc/LinBBT.h"

class BBMgr_MPF_Uboot : public BBMgr_GenericMPF {
 public:
  explicit BBMgr_MPF_Uboot(const BB_SCHEME_PARAMS& params);
  ~BBMgr_MPF_Uboot() override;

  void Initialize() override;
  using BBMgr_GenericMPF::BlockNumTranslate;
  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  // The map, then a bad block among the last four fails its DUT.
  bool BadBlocksReadNotify() override;
  BB_MARK_STYLE_E BB_QueryStyle() override { return BBMARK_PAGECHECK; }
  int BB_InitialHandleBBMark() override;
  int BB_MarkQueryPage(int index, int block, int& page, u16* expect, u16* mask) override;
  u16 BB_MarkAnalyzePageResult(int index, int block, u16* result) override;
  int BB_MarkGetNumPages(int) override { return 1; }
  bool BB_GetBadBlockInfo(u8* info) override;

  virtual void GetBlankPage(DATA_MODE_E& mode, u8** data);
  // type 1: main table (last block), 2: mirror (the block below).
  virtual void GetBBTable(int type, DATA_MODE_E& mode, u8** data);
  virtual void GenerateBBTable(int type, u8* page, BadBlockMgr::BadBlkTable* list, int count);
  virtual void InsertECCInPage(u8* page);
  virtual void PopulateSubPageBuffer(int sector, u8* page, u8* buf);
  virtual void CopyECCToPageBuffer(int sector, u8* page, u8* ecc);
  virtual void RearrangePageBuffer(u8* page);

 private:
  u32 PageBytes() const { return (m_page_size + m_spare_size) * (m_dev_word_bits / 8); }
  u32 MainBytes() const { return m_page_size * (m_dev_word_bits / 8); }

  LinBBT m_bbt;  // the table's entry format
  std::unique_ptr<u8[]> m_BlankPage;
  std::unique_ptr<u8[]> m_TableBuf[4];
  std::unique_ptr<u16[]> m_MarkExpect;
  std::unique_ptr<u16[]> m_MarkMask;
  std::unique_ptr<u8[]> m_MarkInfo;
};
