// "Samsung PocketMory Filesystem" (0x6F): seven partitions from the job parameters, repeated in
// 1, 2 or 4 banks. Most blocks stay in place; the table of contents takes the first good block of
// its partition, partition 3 is packed into pairs of good blocks (first bank), and bad blocks of
// partitions 4 and 7 are replaced from the reserve (partition 6). Per bank the first candidate
// block of partition 5 carries the VFL context in page 0, and page 126 of the bank's first block
// a status page; their spare areas carry a 7-byte BCH code per 512 bytes.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/HostServices.h"

class BBMgr_SAMSUNG_Pocketmory : public BadBlockMgr {
 public:
  static constexpr u32 kParts = 7;
  static constexpr u32 kMaxBanks = 4;
  static constexpr u32 kCxtBytes = 2012;
  static constexpr u32 kTableEntries = 800;
  static constexpr u32 kCandidates = 4;
  // Context offsets.
  static constexpr u32 kCxtChosen = 140;
  static constexpr u32 kCxtBadCount = 144;
  static constexpr u32 kCxtBadCount2 = 150;
  static constexpr u32 kCxtTable = 152;
  static constexpr u32 kCxtBitmap = 1752;
  static constexpr u32 kCxtFlags = 2008;

  explicit BBMgr_SAMSUNG_Pocketmory(const BB_SCHEME_PARAMS& params);

  void Initialize() override;
  bool BadBlocksReadNotify() override;
  void BlockNumTranslate(u32 block, u32 phys[4]) override;
  u32 NumBlocksProgGet() override { return m_img_blocks; }
  u32 NumBlocksReadGet() override { return m_img_blocks; }
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  ~BBMgr_SAMSUNG_Pocketmory() override;

  void MakeVFLCxtLs();
  void MapBlocks();
  void MakeSpareData(u32 page, u8* spare, int type);
  // The 7-byte parity of n bytes (53 bits, left-aligned).
  static void enc_reg(u32 n, const u8* data, u8* out);
  // fb(x) x^53 mod g(x), 7 bytes left-aligned.
  static void enc_mult(u8 fb, u8* out);
  // True when block is not in the DUT's bad-block list.
  bool CheckInitialBad(u32 block, u32 dut) const;

  // Candidate j's block within the bank (partition 5's block Start5 + j).
  u32 CandidateBlock(u32 j) const { return m_dwPartStart[4] + j; }
  u8* Context(u32 d, u32 b) const { return m_pVFLCxt[d][b].Get(); }

  u32 m_dwPad[kParts] = {};
  bbm::HostArrays<u32> m_pdwBlockMap;
  bbm::HostArrays<u8> m_pPageBuf;
  bbm::HostArray<u8> m_pBlankPage;
  u32 m_dwPartStart[kParts] = {};
  u32 m_dwPartEnd[kParts] = {};
  u32 m_dwPartLength[kParts] = {};
  u32 m_dwPartOption[kParts] = {};
  bbm::HostArray<u8> m_pVFLCxt[4][kMaxBanks];
  u32 m_dwBankPhyStart[kMaxBanks] = {};
  u32 m_dwBankStart[kMaxBanks] = {};
  u32 m_dwTotBankNum = 1;
  u32 m_dwPlanes = 1;
  u32 m_dwChipBlocks = 0;
  // Reserve slots in use per DUT and bank: the table entries below it that are not 0xFFFF name
  // the bad blocks replaced.
  u32 m_dwSlotsUsed[4][kMaxBanks] = {};
  // DUTs whose reserve ran short in some bank.
  u8 m_ReserveShort = 0;

 private:
  void Deselect(u32 from, u32 to_inclusive);
  void ReplaceFromReserve(u32 d, u32 part);
  u32 PerBank() const { return m_dev_blocks / m_dwTotBankNum; }
};
