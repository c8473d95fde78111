// "MP BBT with 12BitECC" (0x12E), for x8 devices of 2048 + 128-byte pages and at most 4096
// blocks. The top 5 % of the device is a replacement pool. Logical blocks up to the end of
// partition 3 are skip-mapped from block 0, the pairs 7-8, 9-10, 11-12 and 13-14 each on two
// adjacent good blocks; partition 4 keeps its blocks, each bad one replaced from the pool (top
// down). Page 0 of blocks 1 and 2 is the socket's table page: 8-byte entries (used, then free
// pool blocks) in four 538-byte chunks of 512 data bytes, 6 free bytes (BB BB in chunk 0) and a
// 20-byte BCH parity (GF(2^13), t = 12). Bad blocks are read back by page checks of byte 512.
#pragma once
#include <vector>

#include "bbm/BBMgr_Skip.h"
#include "bbm/HostServices.h"
#include "ecc/BCHEncoder.h"

class BBMgr_MP_BBT_with_12BitECC : public BBMgr_Skip {
 public:
  static constexpr u32 kNoBlock = 0xFFFFFFFFu;
  static constexpr u32 kMainBytes = 2048;
  static constexpr u32 kSpareBytes = 128;
  static constexpr u32 kMaxBlocks = 4096;
  static constexpr u32 kTableBlocks[2] = {1, 2};
  // Mark positions of the page check (bytes of the page as programmed).
  static constexpr u32 BBMARKPOS1 = 512;
  static constexpr u32 BBMARKPOS2 = 513;
  static constexpr u8 kTableMark = 0xBB;

  // The table page: 8-byte entries from byte 0, four little-endian words each.
  struct Entry {
    static constexpr u32 kBytes = 8;
    static constexpr u16 kFreeTag = 0xEEEE;
    static constexpr u16 kFreeBlock = 0xFFFE;
  };
  // The page as written: four chunks.
  struct Chunk {
    static constexpr u32 kCount = 4;
    static constexpr u32 kData = 512;
    static constexpr u32 kFree = 6;
    static constexpr u32 kCovered = kData + kFree;  // 518 bytes under the parity
    static constexpr u32 kParity = 20;
    static constexpr u32 kBytes = kCovered + kParity;  // 538
  };

  // The 12-bit code: x^13 + x^4 + x^3 + x + 1, t = 12, most significant bit first; 156 parity
  // bits in 20 bytes (the last four bits 0).
  struct BCH12 {
    static const ecc::BCHEncoder& Code();
    // Parity of the 518 bytes of one chunk.
    static void Encode(const u8* chunk, u8* parity);
  };

  struct Partition {
    u32 Start = kNoBlock;
    u32 End = kNoBlock;
    u32 Length = kNoBlock;
    u32 Attribute = kNoBlock;
  };

  explicit BBMgr_MP_BBT_with_12BitECC(const BB_SCHEME_PARAMS& p);
  ~BBMgr_MP_BBT_with_12BitECC() override;

  void Initialize() override;
  BB_MARK_STYLE_E BB_QueryStyle() override { return BBMARK_PAGECHECK; }
  int BB_InitialHandleBBMark() override;
  int BB_MarkGetNumPages(int) override { return 2; }
  int BB_MarkQueryPage(int index, int block, int& page, u16* expect, u16* mask) override;
  u16 BB_MarkAnalyzePageResult(int index, int block, u16* result) override;
  bool BB_GetBadBlockInfo(u8* info) override;
  bool BadBlocksReadNotify() override;
  using BBMgr_Skip::BlockNumTranslate;
  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  u32 NumBlocksProgGet() override { return m_dev_blocks - m_dev_blocks * 5 / 100; }
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;

  void MakeBRTable();
  // DUTs short of blocks in partition 3 or 4 (nonzero: the job stops).
  u8 MapBlock();
  void GenBBTPage();

  u32 PoolSize() const { return m_pool_size; }
  u32 Partitions() const { return m_part_count; }
  const Partition& Part(u32 record) const { return m_part_p[record]; }
  const u32* Pool(u32 dut) const { return m_BB_RP_Table[dut]; }
  const u32* Map(u32 dut) const { return m_dwBlockMap[dut]; }
  const u8* TablePage(u32 dut) const { return m_bBBTPageBuff[dut]; }
  bool InfoValid() const { return m_info_valid; }

 private:
  static bool IsTableBlock(int block) { return block == 1 || block == 2; }
  void CheckLayout();
  void MapSkipArea(u32 dut);
  void MapReplacedArea(u32 dut);
  bool SkipAreaOverruns(u32 dut);

  std::vector<u8> m_bb_info;
  bbm::HostArrays<u32> m_dwBlockMap;
  bbm::HostArrays<u8> m_bBBTPageBuff;
  bbm::HostArrays<u32> m_BB_RP_Table;
  std::vector<Partition> m_part_p;
  std::vector<u32> m_dwPad;
  u32 m_part_count = 0;
  u32 m_pool_size = 0;
  bool m_info_valid = true;
};
