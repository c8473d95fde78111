// "Generic MPF NFC IMX28 BBT" (0x119): the generic multi-partition map for i.MX28 boot images.
// Blocks below "iMX FW Starting Block #" are the boot-control area: FCB copies from block 0, then
// DBBT copies. The image's FCB (block 0, page 0) is checked; with "iMX DBBT Create?" each DUT gets
// its own DBBT header (page 0) and table (page 4) in every DBBT block, in the boot ROM's BCH page
// layout, pair-swapped after the ECC on a 16-bit bus. Boot-control blocks bad on a DUT are left
// unprogrammed there. With "ChipID-Programming" page 0 of the "ChipID-Sector" block gets the
// signature. With bad-block detection on, the DBBT in blocks 4..8 replaces the mark scan.
#pragma once
#include <array>
#include <vector>

#include "schemes/table_ecc/GMPFPartitionMap.h"

class BBMgr_GMPF_NFC_IMX28_BBT : public GMPFPartitionMap {
 public:
  explicit BBMgr_GMPF_NFC_IMX28_BBT(const BB_SCHEME_PARAMS& p);
  ~BBMgr_GMPF_NFC_IMX28_BBT() override;

  static Options SchemeOptions();

  // DBBT table entries a page holds: entries from byte 522 on would meet chunk 0's parity.
  static constexpr u32 kMaxListed = 126;

  void Initialize() override;
  bool BadBlocksReadNotify() override;
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  u32 NumBlocksProgGet() override;
  u32 NumBlocksReadGet() override;
  bool BBMDisturbBlankCheck() override { return true; }
  int BB_InitialHandleBBMark() override;
  int BB_TableQueryPage(int index, int& block, int& page) override;
  int BB_TableGetNumPages() override { return 25; }
  bool BB_TableAnalyzeResult(int index, u16* data[4]) override;
  bool BB_GetBadBlockInfo(u8* info) override;

  void MapBlocks();
  void CreateDBBTPage();

  const u8* DBBTHeaderPage(u32 dut) const { return m_DBBTHeaderPage[dut].data(); }
  const u8* DBBTTablePage(u32 dut) const { return m_DBBTTablePage[dut].data(); }
  bool FcbVerified() const { return m_FcbVerified; }

 private:
  void ReadImxSettings();
  // The DUT's bad blocks that enter its DBBT (ascending).
  std::vector<u32> DBBTList(u32 dut) const;
  void CheckFcb(const u8* page);
  void BuildChipIdPage(u32 dut, u8* page);
  void SwapIfX16(u8* page);
  [[noreturn]] void Fail(u32 code, u16 line, const char* text);

  u32 m_FwStart = 8;
  u32 m_FcbCopies = 4;
  u32 m_DBBTCreate = 0;
  u32 m_DBBTCopies = 4;
  u32 m_DBBTLastPartition = 0;
  u32 m_DBBTLastEnd = 0;  // 0: every listed block enters the DBBT
  u32 m_ChipIdProg = 0;
  u32 m_ChipIdSector = 4096;
  std::array<u8, 32> m_Signature{};

  std::vector<u8> m_ImageDBBTPage;
  std::array<std::vector<u8>, 4> m_TablePage;
  std::array<std::vector<u8>, 4> m_DBBTHeaderPage;
  std::array<std::vector<u8>, 4> m_DBBTTablePage;
  std::vector<u8> m_BBInfo;
  std::array<u32, 4> m_DBBTReadCount{};
  std::array<bool, 4> m_HeaderSeen{};
  std::array<bool, 4> m_TableSeen{};
  int m_TableFoundIndex = -1;
  bool m_FcbVerified = false;
  bool m_FirstReportDone = false;
};
