// "Multi bad block scheme multi partition style" (0xF9): up to 16 partitions
// from "ALG_MBBS: Partition <n> Start / Length / Size" (n from 0). The
// partitions up to the boot partition keep their blocks in place, walked in
// groups of redundant copies (a bad block is left out, a group without a good
// block fails the socket); the later ones skip bad blocks. Per socket a 2-bit
// bad-block table ("Bbt0" main, "1tbB" mirror) in page 0 of the first two good
// blocks from "BB-Table location" down, each 512 main bytes protected by an
// 8-byte BCH parity (m 13, t 4). At power-up the table is always read back
// instead of the marks.
//
//   logical page   main 0..2047 the table (block b at byte b / 4, bits 2 (b mod
//   4)), spare
//                  0..31 the four parities, spare 56..59 the signature, spare
//                  60 the version
//   physical page  four times 512 main bytes and their parity, then logical
//   spare 32..63
//                  (signature at 2104, version at 2108)
#pragma once
#include <array>

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/HostServices.h"
#include "schemes/partition/PartitionMap.h"

class BBMgr_MBBS_MPF_BCH4 : public BBMgr_Qualcomm {
 public:
  static constexpr u32 kPartitions = 16;
  static constexpr u32 kMainBytes = 2048;
  static constexpr u32 kPageBytes = 2112;
  static constexpr u32 kSigAt = kMainBytes + 56;      // logical
  static constexpr u32 kVersionAt = kMainBytes + 60;  // logical
  static constexpr u8 m_sTableMagic[2][4] = {{'B', 'b', 't', '0'}, {'1', 't', 'b', 'B'}};
  static constexpr u8 m_saBBMark[4] = {0xFC, 0xF3, 0xCF, 0x3F};

  explicit BBMgr_MBBS_MPF_BCH4(const BB_SCHEME_PARAMS &p);
  ~BBMgr_MBBS_MPF_BCH4() override;

  void Initialize() override;
  using BBMgr_Qualcomm::BlockNumTranslate;
  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  u32 NumBlocksProgGet() override { return m_dev_blocks; }
  void PageDataGet(u32 block, u32 page, DATA_MODE_E &mode, u8 *data[4],
                   ImagePageInfo &window) override;
  bool BadBlocksReadNotify() override;
  bool BBMDisturbBlankCheck() override { return true; }
  BB_MARK_STYLE_E BB_QueryStyle() override { return BBMARK_TABLE; }
  int BB_InitialHandleBBMark() override;
  int BB_TableQueryPage(int index, int &block, int &page) override;
  bool BB_TableAnalyzeResult(int index, u16 *data[4]) override;
  int BB_TableGetNumPages() override { return static_cast<int>(m_bbt_reserved); }
  bool BB_GetBadBlockInfo(u8 *info) override;

  void ConvertLogicPageToPhysicalPage(const u8 *logical, u8 *physical) const;
  void ConvertPhysicalPageToLogicPage(u8 *logical, const u8 *physical) const;

  PartitionMap &Partitions() { return m_pm; }
  u32 BootIndex() const { return m_boot; }
  u32 Group() const { return m_group; }
  const u8 *LogicalPage(u32 dut) const { return m_logic_page[dut]; }
  u8 Exist() const { return m_BBTExist; }

 private:
  void ReadPartitions();
  void ReadTableSettings();
  void ReadGoodBlocks();
  bool Active(u32 dut) const;
  void MapBlocks();
  void MapBlocks_Branch1(u32 dut, u32 first, u32 last);
  void MapBlocks_Branch2(u32 dut, u32 first);
  void MapBlocks_BBT(u32 dut, u32 count);
  void CreateBBT();
  // A table block that also carries partition data.
  bool TableClash(u32 dut) const;

  PartitionMap m_pm;
  u32 m_boot = 0;
  u32 m_bbt_location = 0;
  u32 m_bbt_reserved = 4;
  u32 m_group = 3;
  u32 m_init_version = 0;
  bool m_reset_version = false;
  bbm::HostArrays<u8> m_bad_bytes;
  bbm::HostArray<u8> m_must_good;
  bbm::HostArrays<u8> m_logic_page;
  bbm::HostArrays<u8> m_phys_page;
  std::array<bool, 4> m_failed{};
  u8 m_BBTExist = 0xF0;
};
