// "BBM ZIMG" (0x4B): a multi-partition image ("QMP Partition N") for boot code that finds its
// images through block heads. Each device gets its Linux-style main and mirror table on the highest
// good blocks among the last four (programmed first; table in the main area, "Bbt0" / "1tbB" and
// the version in spare 8..12), two head areas of three blocks (little-endian block distances and a
// CRC-32), and per 512-byte sector of every generated page the ST Hamming code, 41 46 4D and the
// top line parities in a 16-byte spare slice. Tables of the last four blocks are read back.
#pragma once
#include <array>

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/HostServices.h"
#include "schemes/partition/PartitionMap.h"
#include "schemes/table_ecc/LinBBT.h"

class BBMgr_BBM_ZIMG : public BBMgr_Qualcomm {
 public:
  static constexpr u32 BLOCKHEADTOTAL = 3;    // blocks per head area
  static constexpr u32 kHeadBytes = 0x20000;  // one head image
  static constexpr u32 kHeadWords = kHeadBytes / 4;
  static constexpr u32 kTableBytes = 2048;  // up to 8192 blocks
  static constexpr u32 kTablePages = 4;     // the last four blocks hold the tables

  explicit BBMgr_BBM_ZIMG(const BB_SCHEME_PARAMS& p);
  ~BBMgr_BBM_ZIMG() override;

  static PartitionMap::Options MapOptions();
  static LinBBT::Options TableOptions(u32 main_bytes);

  void Initialize() override;
  using BBMgr_Skip::BlockNumTranslate;
  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  u32 NumBlocksProgGet() override;
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  void NewDevicesNotify() override;
  bool BadBlocksReadNotify() override;
  int GetNumBlocksPreProg() override;
  u32 GetPreProgBlock(u32 index, u32 phys[4]) override;
  BB_MARK_STYLE_E BB_QueryStyle() override;
  // Start of a scan: no table found yet; a block that the last scan deselected (its table marked
  // it bad) gets its selection back, so the next devices are judged by their own tables.
  int BB_InitialHandleBBMark() override;
  int BB_TableQueryPage(int index, int& block, int& page) override;
  // Main tables always, mirror tables for a DUT without a table yet; true while an active DUT
  // has none.
  bool BB_TableAnalyzeResult(int index, u16* data[4]) override;
  int BB_TableGetNumPages() override;
  bool BB_GetBadBlockInfo(u8* info) override;

  void MapBlocks();
  // The block of table copy `logical` (m_dev_blocks - 1 main, - 2 mirror) on DUT dut: the main
  // on the highest good block, the mirror on the next good block below.
  u32 GETBBTBLOCK(u32 dut, u32 logical);
  // Each DUT's table image (block b in byte b / 4).
  void mapBBT();
  void GenerateBlockHead();
  // Per 512-byte sector of the main area: its code into the sector's spare slice. With
  // reversed_words the code is taken over the sector with each 4-byte group reversed.
  void SetSpareECC(u8* page, bool reversed_words);
  void SetSpareBBTSignature(u8* page, u32 logical);
  // The ST Hamming code of 512 bytes (not complemented):
  //   ecc[0] LP(A3=1) LP(A3=0) LP(A2=1) LP(A2=0) LP(A1=0) LP(A1=1) LP(A0=0) LP(A0=1)  (bit 7 first)
  //   ecc[1] LP(A7=1) LP(A7=0) LP(A6=1) LP(A6=0) LP(A5=1) LP(A5=0) LP(A4=1) LP(A4=0)
  //   ecc[2] CP(B2=1) CP(B2=0) CP(B1=1) CP(B1=0) CP(B0=1) CP(B0=0) LP(A8=1) LP(A8=0)
  static void stm_ecc_gen(const u8* data, u8* ecc, u32 ecc_size);
  // LP(A8=1) << 1 | LP(A8=0).
  static u8 stm_afm_lp1617(const u8* data);

  const PartitionMap& Map() const { return m_map; }
  LinBBT& Table() { return m_bbt; }
  const u8* BlockHead(u32 area, u32 dut) const {
    return (area == 0 ? m_BlockHead0 : m_BlockHead1)[dut];
  }
  // First logical block of head area 0 or 1.
  u32 HeadStart(u32 area) const;

 private:
  [[noreturn]] void Refuse(u16 line, const char* text);
  void CheckLayout();
  void Post(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The selection of a top block before a table's own-block entry changed it.
  struct Held {
    bool held = false;
    bool erase = false;
    bool program = false;
  };

  PartitionMap m_map;
  LinBBT m_bbt;
  bbm::HostArrays<u8> m_BBTMap;
  bbm::HostArrays<u8> m_PageBuf;
  bbm::HostArrays<u8> m_BlockHead0;
  bbm::HostArrays<u8> m_BlockHead1;
  u32 m_SwVersion = 0;
  u32 m_TotalBlocks = 0;
  u32 m_BlockHeadStartPartition = 2;
  u32 alg_debug = 0;
  std::array<Held, kTablePages> m_Held{};
};
