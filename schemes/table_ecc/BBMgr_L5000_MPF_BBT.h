// "L5000 Multiple Partition style" (0x75): the image through the 16 "SMP Partition N"
// partitions; the device's last logical block goes to the highest good block and carries a
// signature page (page 0, the same on every socket) and the socket's bad-block table page
// (page 1). Its other pages keep the image's data. Both pages of 2048 + 64 bytes:
//
//   519c .. 519c + 511    chunk c = 0..3 data; table page: a 2-byte entry per block of
//                         256c .. 256c + 255, FF FF good, FF 3F bad
//   519c + 512 .. + 518   BCH parity of the chunk (m 13, x^13 + x^4 + x^3 + x + 1, t 4,
//                         MSB first, 52 bits in 7 bytes)
//   2076..2104            tail data; 2105..2111 its BCH parity
//
// Signature page: 0xFF but byte 3 = 00 and bytes 28..31 = BB BB AC AC; table page: tail bytes
// 2084..2087 = BB BB AC AC. On a 16-bit bus both are swapped in 16-bit pairs after the parity.
// Four bad blocks in a row fail a socket.
#pragma once
#include <array>
#include <memory>

#include "ecc/BCHEncoder.h"
#include "schemes/partition/QMPPartitionMap.h"

class BBMgr_L5000_MPF_BBT : public QMPPartitionMap {
 public:
  static constexpr u32 kMainBytes = 2048;
  static constexpr u32 kSpareBytes = 64;
  static constexpr u32 kPageBytes = kMainBytes + kSpareBytes;
  static constexpr u32 kChunks = 4;
  static constexpr u32 kChunkBytes = 519;
  static constexpr u32 kDataBytes = 512;
  static constexpr u32 kChunkBlocks = 256;
  static constexpr u32 kTailAt = kChunks * kChunkBytes;  // 2076
  static constexpr u32 kTailBytes = 29;
  static constexpr u32 kParityBytes = 7;
  static constexpr u32 kTableBlocks = kChunks * kChunkBlocks;  // 1024
  static constexpr u32 kTopBlocks = 4;  // the table's block lies among the last four

  explicit BBMgr_L5000_MPF_BBT(const BB_SCHEME_PARAMS& params);
  ~BBMgr_L5000_MPF_BBT() override;

  void Initialize() override;
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  bool BadBlocksReadNotify() override;

  void MapBlocks();

  u32 TableBlock() const { return m_dev_blocks - 1; }
  // The pages handed out (swapped on a 16-bit bus).
  const u8* SignaturePage() const { return m_signature.get(); }
  const u8* TablePage(u32 dut) const { return m_table[dut].get(); }
  // Byte that marks block b bad in a table page.
  static u32 EntryByte(u32 b) { return kChunkBytes * (b / kChunkBlocks) + 2 * (b % kChunkBlocks) + 1; }

 private:
  // 0xFF with the tail signature.
  void ResetTablePage(u8* page) const;
  // The four chunk parities and the tail parity.
  void MakeSpare(u8* page) const;
  void CalculateECC(u8* parity, const u8* data, u32 count) const;
  u8* HeapPage();
  // The table block of a DUT, and its failure when there is none among the last four blocks
  // or when it also receives partition data.
  void PlaceTable(u32 dut, bool failed);

  ecc::BCHEncoder m_bch;
  std::unique_ptr<u8[]> m_signature;
  std::array<std::unique_ptr<u8[]>, 4> m_table;
  std::array<bool, 4> m_in_a_row{};  // failed for four bad blocks in a row
};
