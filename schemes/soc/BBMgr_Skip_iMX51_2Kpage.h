// "Skip_iMX51_2Kpage" (0xC5): plain bad-block skipping from block 0 for an i.MX51 target with
// 2048-byte pages whose driver keeps a Linux-style bad-block table in the last two blocks. The
// job's SMP partitions, given in bytes of the main area, only select the blocks programmed. Page
// 0 of logical block dev - 2 carries each socket's mirror table ("1tbB") and page 0 of dev - 1
// its main table ("Bbt0"): the table in bytes 0 .. 511, the signature and version at 512, and the
// 4-bit BCH check bytes of bytes 0 .. 519 at 520. The two table blocks go to the socket's two
// highest good blocks.
#pragma once

#include "schemes/partition/PartitionMap.h"
#include "schemes/soc/ImxTopBlocks.h"
#include "schemes/table_ecc/LinBBT.h"

class BBMgr_Skip_iMX51_2Kpage : public ImxTopBlockScheme {
 public:
  static constexpr u32 kPartitions = 16;

  explicit BBMgr_Skip_iMX51_2Kpage(const BB_SCHEME_PARAMS& p);
  ~BBMgr_Skip_iMX51_2Kpage() override;

  void Initialize() override;
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  bool BadBlocksReadNotify() override;

  // The partition table in blocks, as Initialize converted it.
  u32 PartitionCount() const { return m_parts.Count(); }
  u32 StartBlock(u32 i) const { return m_parts.Start(i); }
  u32 EndBlock(u32 i) const { return m_parts.End(i); }
  u32 LengthBlocks(u32 i) const { return m_parts.Length(i); }
  // Page A (mirror) and page B (main) of a DUT.
  u8* TablePage(u32 dut, bool main) const { return main ? m_bbt.Page(dut) : m_bbt.MirrorPage(dut); }

 private:
  void SelectBlocks();
  // Both table pages of every DUT from its bad-block list, with their check bytes.
  void BuildTables();

  LinBBT m_bbt;
  // The SMP partitions in bytes; only read (the selection and the maps are this scheme's).
  PartitionMap m_parts;
};
