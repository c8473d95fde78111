// The SG bad-block table: per socket two copies, BBT0 in the highest good block of the device and
// BBT1 in the next good block below it, each a header page (page 0) and a map page (page 1) of
// 2048 + 64 bytes, built in the host's work space.
//
//   header  bytes 0..3 "BBT" 00, 4..7 0, 8..11 the copy (0 or 1), 12..15 the map length, 16..19
//           the socket's bad-block count (all little endian), then 0x00 up to byte Z - 1 and 0xFF
//           from Z to the end of the page
//   map     two bits per block, block b in byte b / 4 at bits 2 (b mod 4) and up: 11 good, 00
//           bad; the rest of the page 0xFF
//   ECC     a 16-bit Hamming code per 256-byte chunk at spare bytes 2s, 2s + 1 (s = 0..7), or
//           the page rearranged into two 1024-byte sectors each followed by its 32-byte BCH
//           parity (m 14, t 18), or none
//
// Socket d owns four page images from 4 x 2112 x d on: BBT0 header, BBT0 map, BBT1 header, BBT1
// map. Tables written with the sector layout are read back from the two top blocks of the
// device (table pages 0..3: BBT0 header and map, then BBT1 header and map).
#pragma once
#include <array>
#include <functional>

#include "bbm/BadBlockMgr.h"
#include "bbm/BadList.h"
#include "bbm/HostServices.h"
#include "platform/types.h"

class SGBBTTable {
 public:
  static constexpr u32 kMainBytes = 2048;
  static constexpr u32 kSpareBytes = 64;
  static constexpr u32 kPageBytes = kMainBytes + kSpareBytes;
  static constexpr u32 kWorkSpaceBytes = 16 * kPageBytes;  // four sockets of four pages
  static constexpr u32 kSectorBytes = 1024;
  static constexpr u32 kParityBytes = 32;
  static constexpr u8 kSignature[4] = {0x42, 0x42, 0x54, 0x00};
  static constexpr const char* kGeometryText = "Not supported NAND GEOMETRY ";

  enum MAP_LENGTH_E : u32 {
    MAP_LENGTH_512,      // the constant 512
    MAP_LENGTH_QUARTER,  // (2 x device blocks) / 8
  };
  enum ECC_E : u32 {
    ECC_NONE,
    ECC_HAMMING16,    // NAND_m_Ecc1Calculate per 256-byte chunk into spare bytes 0..15
    ECC_BCH_SECTORS,  // GenEccReConstruct
  };

  struct Options {
    const char* file = nullptr;  // the owning scheme's source file, for its error reports
    u32 header_zero = 31;        // Z: header bytes 20 .. Z - 1 are 0x00
    MAP_LENGTH_E map_length = MAP_LENGTH_512;
  };

  SGBBTTable(BadBlockMgr& mgr, const Options& options);

  // Pages of 2048 + 64 bytes on an 8-bit bus, else error 553 kGeometryText.
  static void CheckGeometry(const BadBlockMgr& mgr, const char* file, u16 line);
  // A map longer than the main area of a page (more than 8192 blocks): the event-log line and
  // error 553 "Current only support BBT 1 page,Device block is %d, page main area size is %d\n".
  void CheckMapSize();
  // The host's work space; below kWorkSpaceBytes error 545 with text.
  void AttachWorkSpace(const char* text);
  bool HasWorkSpace() const { return m_ws != nullptr; }

  // ---- writing ----
  // Page image of DUT dut: copy 0 (BBT0) or 1 (BBT1), page 0 (header) or 1 (map).
  u8* Image(u32 dut, u32 copy, u32 page) const;
  // Every socket's four images: header bytes 0 .. Z - 1 0x00, everything else 0xFF.
  void Preset();
  // BBT0 and BBT1 of DUT dut: the highest good block and the next good block below it.
  bbm::TablePair Place(u32 dut) const;
  // Enters BBT0 and BBT1 of DUT dut in its map (logical blocks dev - 1 and dev - 2). A copy
  // without a good block, or on the block of a logical block that carries data (is_data), fails
  // the DUT ("No block for the bad block table on DUT%d \n", READ, 0, 1), unless it has failed
  // already (failed). True when the host answered 0 (the job stops).
  bool Enter(u32 dut, u32* map, const std::function<bool(u32 logical)>& is_data,
             bool failed = false);
  // Logical block dev - 1 (BBT0) or dev - 2 (BBT1) and page below pages: per-DUT mode and each
  // DUT's image (pages 2 and 3 repeat 0 and 1); true then.
  bool PageData(u32 block, u32 page, u32 pages, BadBlockMgr::DATA_MODE_E& mode, u8* data[4]) const;
  // Headers, map bits and the ECC of DUT dut's four images from its bad-block list.
  void Build(u32 dut, ECC_E ecc);
  u32 MapLength() const;

  // For every 256 bytes of data (length a multiple of 256) one 16-bit code: bits 0..10 the
  // parities of the bits whose bit address (8 x byte + bit) has that bit set, bits 12 and 13
  // those with address bit 0 / bit 1 clear, bit 15 those whose address bits 2..10 hold an even
  // number of ones; bits 11 and 14 are 0.
  static void NAND_m_Ecc1Calculate(const u8* data, u16* code, u32 length);
  // A 2112-byte page image into two sectors of 1024 main bytes, each followed by its parity.
  static void GenEccReConstruct(u8* page);
  // Page byte of main byte i after GenEccReConstruct.
  static u32 SectorOffset(u32 i) { return i < kSectorBytes ? i : i + kParityBytes; }

  // ---- reading back (tables in the sector layout) ----
  // Table page index 0..3: physical block dev - 1 pages 0 and 1, dev - 2 pages 0 and 1.
  static bool QueryPage(const BadBlockMgr& mgr, int index, int& block, int& page);
  // Start of a scan: nothing found, no block bad.
  void InitialHandle();
  // A header page (index 0, 2) with the signature makes its copy valid for the DUT; the map
  // page of a valid copy (index 1, 3) marks the blocks with 00 entries bad (except the block it
  // was read from) and takes that copy for the DUT. DUTs that took a copy ignore later pages.
  bool Analyze(int index, u16* data[4]);
  // No table on any DUT: false. Otherwise every active DUT without a table fails ("Fresh and
  // Reprogram devices are mixed %x", READ, 0x4242) and info receives one byte per block.
  bool GetBadBlockInfo(u8* info);
  // Forgets the blocks the tables were found in (new devices).
  void ClearFoundBlocks() { m_found_block.fill(0); }
  // Takes the per-block read-back bytes from the host; 545 with text when refused.
  void AllocateInfo(const char* text, u16 line);

  int FoundIndex() const { return m_found_index; }
  u32 FoundBlock(u32 dut) const { return m_found_block[dut]; }
  const u8* Info() const { return m_info.Get(); }

 private:
  BadBlockMgr& m_mgr;
  Options m_opt;
  u8* m_ws = nullptr;
  bbm::HostArray<u8> m_info;
  std::array<std::array<bool, 2>, 4> m_header_valid{};
  std::array<u32, 4> m_found_block{};
  int m_found_index = -1;
};
