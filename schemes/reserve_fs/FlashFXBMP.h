// The FlashFX 3.0 BMP page: the record of the reserved block area (RBA) that the FlashFX flash
// manager reads from the first page of each of its two map blocks, and the FlashFX Hamming code.
//
// BMP page, one whole page (main area then spare), offsets of an 8-bit device, fields
// little-endian; "parity" fields are stored with odd parity in the named bit:
//    0  8  signature DB C0 95 77 7A 5C F7 2C
//    8  4  user blocks (device blocks - RBA blocks), parity in bit 31
//   12  2  block-size code (log2 of the block's bytes, 15..21; other sizes as they are),
//          parity in bit 15 taken over the 32-bit value, low 16 bits stored
//   14  2  0x0000 in copy 0, 0xFFFF in copy 1
//   16  4  = offset 8           20  2  = offset 12
//   22  2  512 for main areas up to 512 bytes, else 2048
//   24  2  FF FF               26  2  RBA blocks (low 16 bits), parity in bit 15
//   28  2  = offset 26         30  2  FF FF
//   32     the map: E = (main bytes - 32) / 4 entries, entry e for block (last block - e):
//          FREE, BAD (a bad RBA block), MAP (one of the two map blocks) or
//          REPLACES | bad block (this RBA block holds that bad block's data)
//   main   the spare area, all 0xFF
// On a 16-bit device the two bytes of every 16-bit word are exchanged (the target reads the page
// as little-endian words): the signature goes out C0 DB 77 95 5C 7A 2C F7.
#pragma once
#include <memory>

#include "bbm/BadBlockMgr.h"
#include "bbm/SpecialBBmarkTable.h"
#include "platform/types.h"

namespace FlashFXBMP {

// Map entry values.
constexpr u32 FREE = 0xFFFFFFFFu;
constexpr u32 BAD = 0x7FFFFFFEu;
constexpr u32 MAP = 0x7FFFFFFFu;
constexpr u32 REPLACES = 0x80000000u;

constexpr u32 HEADER_BYTES = 32;
constexpr u8 kSignature[8] = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C};

// Map entries a page of main_bytes holds (0 when the main area cannot even hold the header).
inline u32 MapEntries(u32 main_bytes) {
  return main_bytes < HEADER_BYTES ? 0 : (main_bytes - HEADER_BYTES) / 4;
}

// The block-size code of a block of `bytes`: 15 .. 21 for 32 KiB .. 2 MiB, any other size as it is.
u32 BlockSizeCode(u32 bytes);

// Parity in bit `bit` (0..31 or 0..15 for the 16-bit form): mode 1 leaves an odd number of ones
// in the value, any other mode an even number. False (value unchanged) for a bit outside the
// field.
bool InsertParity(u32& value, int mode, int bit);
bool InsertParity(u16& value, int mode, int bit);

// What a page records.
struct Fields {
  u32 user_blocks;  // offsets 8 and 16, before parity
  u32 block_size;   // offsets 12 and 20, before parity (a code or a size)
  u32 rba_blocks;   // offsets 26 and 28, before parity
  u32 main_bytes;
  u32 page_bytes;  // main and spare
  u32 word_bytes;  // 2: pairs exchanged
};

// Writes copy `copy` (0 or 1) of the page into page[0 .. page_bytes - 1], with `entries` map
// entries from map (entries must fit the main area).
void BuildPage(u8* page, const Fields& f, u32 copy, const u32* map, u32 entries);

// Buffer index of logical byte i of a page for a bus of word_bytes bytes per word: on a 16-bit
// bus the two bytes of every word are exchanged.
inline u32 BusIndex(u32 i, u32 word_bytes) { return word_bytes == 2 ? i ^ 1u : i; }

// The FlashFX Hamming word of count bytes: bits 0..5 the inverted column parities CP0..CP5,
// then for j = 0..12 bit 6 + 2j = bit j of LE and bit 7 + 2j = bit j of LO, where LO (LE) is
// the complement of the exclusive or of the indices (their complements) of the bytes with odd
// parity. All-0x00 and all-0xFF data give 0xFFFFFFFF.
u32 DclEccGenerate(const u8* data, u32 count);

// The 3-byte form of the word for 512 bytes (SmartMedia layout, parities inverted):
// byte 0 = LO7 LE7 LO6 LE6 LO5 LE5 LO4 LE4, byte 1 = LO3 LE3 .. LO0 LE0 (bit 7 first),
// byte 2 = CP5..CP0 then two 1 bits.
void DclEcc3(const u8* data512, u8 out[3]);

// The special bad-block-mark table of a 16-bit FlashFX 3.0 device: the mark is bits 0-7 of spare
// words 0 and 2, both marked (nine codes, the end at 6).
SpecialBBmarkTable::Options MarkTableOptions();

// The areas of a FlashFX 3.0 device: the UBA from uba_start, the RBA of rba_blocks from
// rba_start, the image of img_blocks holding the data blocks; what Initialize refuses (error
// 553 with the returned text), or null. Past the four area checks, the data blocks must not
// wrap, the RBA must hold the two map blocks, and every RBA block needs its entry in the map.
struct Areas {
  u32 img_blocks;
  u32 dev_blocks;
  u32 uba_start;
  u32 rba_start;
  u32 rba_blocks;
  u32 entries;  // map entries of a page
};
const char* AreaFault(const Areas& a);

// Physical blocks of data block `logical`: itself plus uba_start, moved past the RBA when it
// lies above the UBA; per socket a listed block takes its replacement, and one without a
// replacement (or a block past the device) has none (0xFFFFFFFF).
void TranslateData(const BadBlockMgr& mgr, u32 logical, u32 uba_start, u32 rba_start,
                   u32 rba_blocks, u32 phys[4]);

// Page `page` of map block `copy` (0, 1): page 0 per socket (that socket's BMP page of the
// copy), the others the all-0xFF page for every socket. False for a copy other than 0 or 1.
bool MapBlockPage(u32 copy, u32 page, u8* const bmp[4][2], u8* blank,
                  BadBlockMgr::DATA_MODE_E& mode, u8* data[4]);

// The top-down walk of the FlashFX 3.0 copies with their own map (MarvelECC, X-Loader):
//  1. from the top block down, each bad block the walk meets is BAD in the map; a good block
//     whose neighbour below is bad is given up (BAD too); the first two good neighbours are the
//     map pair (MAP, MAP);
//  2. the bad blocks below the RBA and at or above fs_start, in ascending order, take the next
//     good blocks below the pair, counting down; each bad block passed on the way is appended as
//     BAD, so entry e stays the entry of block last_block - e.
// A replacement entry is REPLACES | bad block, or with fs_relative (bad - fs_start) with odd
// parity in bit 31. The walk never passes below rba_start or past the map's entries: a socket
// whose blocks run out there is short (its remaining bad blocks get no block; without room for
// the pair it gets no map blocks either).
struct WalkArea {
  u32 last_block;
  u32 rba_start;
  u32 entries;  // map entries
  u32 fs_start;
  bool fs_relative;
};
struct WalkResult {
  u32 lower_map_block;  // 0xFFFFFFFF: none
  bool short_of_blocks;
};
// Fills map (area.entries entries) and the replacements (dwReDirectBlk, cleared first) of the n
// entries of list (ascending).
WalkResult TopDownWalk(const WalkArea& area, BadBlockMgr::BadBlkTable* list, u32 n, u32* map);

// The Monahans 6-byte code of each 512-byte chunk of the main area of a built page, at spare
// offset 40 + 6i; on a 16-bit bus the page and the codes are pair-swapped (the code is taken
// over the device words). False when the spare area cannot hold the codes.
bool CodesFit(u32 main_bytes, u32 spare_bytes);
void PlaceMonahansCodes(u8* page, u32 main_bytes, u32 word_bytes);

// The tag in spare bytes 0 .. 7 of page 0 of each map block of a FlashFX area inside a composite
// scheme.
constexpr u8 kMapPageTag[8] = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};
// The tag over the spare area of each socket's map page, as much of it as the spare area holds.
// Only per-socket buffers take it: a common page is the image's own.
void TagMapPages(const BadBlockMgr& mgr, BadBlockMgr::DATA_MODE_E mode, u8* const data[4]);

// ---- set-up and page steps the FlashFX 3.0 schemes share

// Reserved blocks of a device of dev_blocks: 24 in every 1024.
inline u32 ReservedBlocks(u32 dev_blocks) {
  return static_cast<u32>((static_cast<u64>(dev_blocks) * 24) >> 10);
}

// Image blocks left for data by the UBA and an RBA inside the image.
inline u32 DataBlocks(u32 img_blocks, u32 uba_start, u32 rba_start, u32 rba_blocks) {
  return rba_start > uba_start ? img_blocks - (rba_blocks + uba_start) : img_blocks - uba_start;
}

// Selects the two map blocks past the data blocks for programming and commits the selection.
void SelectMapBlocks(FlashProgAPI* api, u32 data_blocks);

// Posts "Max user data size = N bytes": words of a page (spare included when programmed) over
// the pages of the data blocks.
void PostMaxUserData(FlashProgAPI* api, u32 page_words, u32 word_bytes, u32 data_blocks,
                     u32 pages_per_blk);

// The frame of the FlashFX 3.0 schemes with BMP pages: the UBA and RBA, the data blocks, the
// two map blocks behind them (logical blocks m_DataBlocks and m_DataBlocks + 1) and each
// socket's BMP pages. `file` names the scheme in its error reports.
class MapScheme : public BadBlockMgr {
 public:
  static constexpr u32 NO_BLOCK = 0xFFFFFFFFu;

  MapScheme(const BB_SCHEME_PARAMS& params, const char* file);

  // Map blocks to the socket's map blocks; data blocks to themselves (past the RBA when they lie
  // above the UBA), a listed bad block to its replacement.
  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  u32 NumBlocksProgGet() override { return m_DataBlocks + 2; }
  u32 NumBlocksReadGet() override { return m_DataBlocks; }
  // Map blocks always with their spare area.
  u32 NumWordsProgPerPageGet(u32 block, u32 page) override;
  u32 NumWordsReadPerPageGet(u32 block, u32 page) override;
  // Image pages for data blocks; page 0 of a map block per socket (its BMP page of that copy),
  // the other pages of a map block the all-0xFF page.
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  // The base checks; when they do not stop the job, BMPBufferGenerate.
  bool BadBlocksReadNotify() override;
  void NewImageDataNotify() override {}

  // Each socket's map, replacements, map blocks and BMP pages. True: a socket failure asked to
  // stop the job.
  virtual bool BMPBufferGenerate() = 0;

  // Parity in bit `bit` (mode 1 odd, other modes even); error 553 for a bit outside the field.
  void InsertParityBit(u16& value, int mode, int bit);
  void InsertParityBit(u32& value, int mode, int bit);

  u32 m_RBAStart;
  u32 m_RBABlocks;
  u32 m_UBAStart;
  u32 m_DataBlocks;
  u32 m_BMPPageBytes;
  u8* m_BMPPage[4][2];  // per socket, copy 0 and copy 1
  u8* m_BlankPage;
  u32 m_LastBlock;
  u32 m_BMPBlock[4];  // per socket the lower map block, NO_BLOCK for none

 protected:
  // Map entries of a BMP page.
  u32 MapEntries() const;
  // Set-up with the RBA of 24 in every 1024 blocks at the top and the UBA from block 0: the base
  // set-up, the BMP pages and the areas. What the areas fail (AreaFault), or null.
  const char* TopAreasSetUp();
  // The data blocks, the map blocks selected, the special bad-block-mark table built where the
  // device has one (marks, when given) and the "Max user data size" report.
  void DataSetUp(SpecialBBmarkTable* marks);
  // The checks of socket d with n bad blocks after its top-down walk: the RBA must take them and
  // the map blocks (and the walk must not have run short), the map must have room for them; each
  // failing check fails the socket. True when a failure asked to stop the job.
  bool WalkChecks(u32 d, u32 n, bool short_of_blocks);
  // The BMP pages (main and spare) of every socket and the all-0xFF page, all 0xFF; error
  // no-memory when they cannot be had.
  void AllocateBMPPages();

  const char* const m_File;

 private:
  std::unique_ptr<u8[]> m_PageStore;  // the eight BMP pages and the blank page (run-time heap)
};

}  // namespace FlashFXBMP
