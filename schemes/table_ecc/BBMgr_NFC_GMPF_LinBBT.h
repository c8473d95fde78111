// "Multi-Partition w NFC an BBT" (0xA0): the QMP partition map (up to 16 partitions, each
// absorbing its own bad blocks), bad blocks filled with zeros at the first Program, and one
// Linux-style bad-block-table page per DUT in page 0 of every programmed block of the highest
// used partition (none when partition 1 is the only one). The page holds the table bytes straight
// from byte 0, "Bbt0" 01 FF FF at byte 512 (byte pairs exchanged on a 16-bit bus) and the i.MX NFC
// Reed-Solomon ECC of bytes 0..518 at 519..527; every other page is the image's.
#pragma once
#include "bbm/SpecialBBmarkTable.h"
#include "schemes/partition/QMPPartitionMap.h"
#include "schemes/table_ecc/LinBBT.h"

class BBMgr_NFC_GMPF_LinBBT : public QMPPartitionMap {
 public:
  explicit BBMgr_NFC_GMPF_LinBBT(const BB_SCHEME_PARAMS& params);
  ~BBMgr_NFC_GMPF_LinBBT() override;

  static PartitionMap::Options MapOptions();
  static LinBBT::Options TableOptions();

  void Initialize() override;
  using QMPPartitionMap::BlockNumTranslate;
  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  // The base checks, then each DUT's table page from its current list, then the map.
  bool BadBlocksReadNotify() override;
  int FillBadBlocksWithZeros() override { return 1; }
  bool HasSpecialBBmark() override { return true; }
  u16* GetSpecialBBmark() override { return m_marks.Table(); }

  // First logical block whose page 0 carries the table page; m_dev_blocks: no table.
  u32 TableBlock() const { return m_TableBlock; }
  const u8* TablePage(u32 dut) const { return m_bbt.Page(dut); }

 private:
  void BuildTablePage(u32 dut);

  SpecialBBmarkTable m_marks;
  LinBBT m_bbt;
  u32 m_TableBlock = 0;
};
