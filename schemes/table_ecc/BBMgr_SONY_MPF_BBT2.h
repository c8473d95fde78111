// "SONY Multiple Partition style" (0x134): the image through the 16 "QMP Partition N"
// partitions, and per socket a main and a mirror bad-block table in page 0 of its highest good
// block and of the next good block below (logical blocks dev - 1 and dev - 2; their other pages
// stay erased). A table page is a run of 540-byte chunks:
//
//   chunk c, 0..511     2 bits per block for blocks 2048c .. 2048c + 2047 (byte (b - 2048c) / 4,
//                       bits 2 (b mod 4)): 11 good, 00 bad
//   chunk c, 512..521   Reed-Solomon parity of bytes 0..511 (RSEncoder variant B), in chunks
//                       0 .. dev / 2048 - 1 (chunk 0 alone up to 2048 blocks)
//   chunk 0, 522..539   01, "Bbt0" (main) or "1tbB" (mirror), FF FF FF, variant-B parity of those
//                       eight bytes
//
// Everything else is 0xFF. On a 16-bit bus the finished page is swapped in 16-bit pairs.
#pragma once
#include <array>
#include <memory>

#include "bbm/BadList.h"
#include "ecc/RSEncoder.h"
#include "schemes/partition/QMPPartitionMap.h"

class BBMgr_SONY_MPF_BBT2 : public QMPPartitionMap {
 public:
  static constexpr u32 kChunkBytes = 540;
  static constexpr u32 kChunkBlocks = 2048;  // blocks listed per chunk
  static constexpr u32 kHeaderAt = 522;      // chunk 0: version, signature, FF FF FF
  static constexpr u32 kHeaderBytes = 8;
  static constexpr u32 kEntryBlocks = 6144;  // blocks that have an entry (three chunks)

  explicit BBMgr_SONY_MPF_BBT2(const BB_SCHEME_PARAMS& params);
  ~BBMgr_SONY_MPF_BBT2() override;

  void Initialize() override;
  using QMPPartitionMap::BlockNumTranslate;
  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  bool BadBlocksReadNotify() override;

  void MapBlocks();

  u32 MirrorBlock() const { return m_dev_blocks - 2; }
  u32 MainBlock() const { return m_dev_blocks - 1; }
  u32 MainLocation(u32 dut) const { return m_location_main[dut]; }
  u32 MirrorLocation(u32 dut) const { return m_location_mirror[dut]; }
  // The page handed out for the table copy of a DUT (swapped on a 16-bit bus).
  const u8* TablePage(u32 dut, bool main) const {
    return (main ? m_main_page : m_mirror_page)[dut].get();
  }

  // Chunks that get a parity: 1 up to 2048 blocks, else blocks / 2048 (a last partial chunk
  // gets none).
  static u32 ParityChunks(u32 dev_blocks) {
    return dev_blocks <= kChunkBlocks ? 1 : dev_blocks / kChunkBlocks;
  }
  // Byte of block b's entry in a table page, and the entry's shift.
  static u32 EntryByte(u32 b) { return kChunkBytes * (b / kChunkBlocks) + b % kChunkBlocks / 4; }
  static u32 EntryShift(u32 b) { return 2 * (b % 4); }

 private:
  // 0xFF with the chunk-0 header of the copy.
  void ResetPage(u8* page, bool main) const;
  // The chunk parities of a page whose entries are set.
  void MakeSpare(u8* page) const;
  void CalculateECC(u8* out, const u8* data, u32 count) const;
  u8* HeapPage();
  // Table blocks of a DUT, and its failure when a copy has no block of its own.
  void PlaceTables(u32 dut, bool failed);

  ecc::RSEncoder m_rs;
  std::array<std::unique_ptr<u8[]>, 4> m_mirror_page;
  std::array<std::unique_ptr<u8[]>, 4> m_main_page;
  std::array<u32, 4> m_location_mirror{};
  std::array<u32, 4> m_location_main{};
};
