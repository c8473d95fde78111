// "BBM GXO" (0x12C): the image as the device, in up to sixteen partitions ("GXO Partition N
// Start / End / Size / ID"), skip-mapped inside each partition. The "SO" partition and everything
// up to the spare-block area (the partition after "RO") keep their places: a bad block there is
// redirected to a good block of the spare-block area. Page 0 of every programmed block of the
// "MB" partition is each socket's BBM page: a header, the bad-block table (BBT, a byte per block
// 0..339) and the spare-block table (SBT, 16 bits per block) with byte sums; in its spare area
// the inverted 3-byte Hamming code per 512 bytes, "BM", 1052 and a 16-bit byte sum.
#pragma once
#include <array>

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/HostServices.h"
#include "schemes/partition/PartitionMap.h"

class BBMgr_BBM_GXO : public BBMgr_Qualcomm {
 public:
  static constexpr u32 kPartitions = 16;
  static constexpr u32 kNone = 0xFFFFFFFFu;  // partition index not found
  // Partition IDs.
  static constexpr u32 kIdMB = 0x4D42;
  static constexpr u32 kIdSO = 0x534F;
  static constexpr u32 kIdRO = 0x524F;

  // The BBM page, main area (little-endian fields).
  struct PageLayout {
    static constexpr u32 kMagic = 0;          // "BBM" 00
    static constexpr u32 kBbtOffsetField = 4;
    static constexpr u32 kSbtOffsetField = 8;
    static constexpr u32 kEntriesField = 12;  // 16 bits
    static constexpr u32 kFixedFields = 14;   // 50, 260, 60 (16 bits each)
    static constexpr u32 kBbtSumField = 20;
    static constexpr u32 kSbtSumField = 24;
    static constexpr u32 kHeaderSumField = 28;  // sum of bytes 0..27
    static constexpr u32 kBbt = 32;
    static constexpr u32 kSbt = 372;
    static constexpr u32 kBlocks = 340;  // blocks 0..339 are in the tables
    static constexpr u32 kFixed[3] = {50, 260, 60};
    static constexpr u32 kBytes = kSbt + 2 * kBlocks;  // 1052
  };
  // The BBM page, spare area (S spare bytes, n sectors of 512 bytes).
  struct SpareLayout {
    static constexpr u32 kSector = 512;
    static constexpr u32 kEcc = 2;       // + k S / n: EccGen_S of sector k
    static constexpr u32 kTag = 6;       // "BM"
    static constexpr u32 kZero = 8;      // 16 bits 0
    static constexpr u32 kLength = 12;   // 1052, 32 bits
    static constexpr u32 kSumBytes = 2;  // at S - 2: low 16 bits of the sum of bytes 0 .. S - 3
  };
  // BBT entries.
  static constexpr u8 kGood = 0xFF;
  static constexpr u8 kBad = 0x00;
  static constexpr u8 kReplaced = 0x01;
  // SBT entries.
  static constexpr u16 kNoEntry = 0xFFFF;
  static constexpr u16 kSpareBad = 0x0000;

  explicit BBMgr_BBM_GXO(const BB_SCHEME_PARAMS& p);
  ~BBMgr_BBM_GXO() override;

  static PartitionMap::Options MapOptions();

  void Initialize() override;
  bool BadBlocksReadNotify() override;
  using BBMgr_Skip::BlockNumTranslate;
  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  u32 NumBlocksProgGet() override { return m_dev_blocks; }
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;

  void MapBlocks() { m_map.MapBlocks(); }
  void MakeBBTSBTAndMap();
  void GenBBTPage();
  // DUTs with a bad block among the loader partition's first two blocks.
  u8 CheckIPLIsBad();
  bool IsPartitionUsed(u32 i) const { return m_map.IsPartitionUsed(i); }
  // 32-bit sum of the bytes.
  static u32 CalcCS(const u8* data, u32 length);

  const PartitionMap& Map() const { return m_map; }
  u32 Id(u32 i) const { return m_ID[i]; }
  u32 MBIndex() const { return m_MBIndex; }
  u32 IPLIndex() const { return m_IPLIndex; }
  u32 SOIndex() const { return m_SOIndex; }
  u32 SBTIndex() const { return m_SBTIndex; }
  const u8* Page(u32 dut) const { return m_BBMPage[dut]; }
  u8 Bbt(u32 dut, u32 block) const { return m_BBMPage[dut][PageLayout::kBbt + block]; }
  u16 Sbt(u32 dut, u32 block) const;

 private:
  void ReadPartitions();
  void FindPartitions();
  void SelectDataBlocks();
  void SetSbt(u32 dut, u32 block, u16 value);
  // The r-th block (r >= 1) of the spare-block area below 340 that BBT lists good.
  u32 SpareBlock(u32 dut, u32 r) const;

  PartitionMap m_map;
  std::array<u32, kPartitions> m_ID{};
  bbm::HostArrays<u8> m_BBMPage;
  u32 m_MBIndex = kNone;
  u32 m_IPLIndex = kNone;
  u32 m_SOIndex = kNone;
  u32 m_SBTIndex = kNone;
};
