// The Linux-style bad-block-table page in the sector layout of the i.MX NAND flash controller: a
// 2112-byte page read as four sectors of 512 data and 16 spare bytes. Table byte i lies in the
// data areas at page byte i + 16 (i / 512); the signature ("Bbt0" / "1tbB"), the version 0x01 and
// FF FF fill spare bytes 0..6 of sector 0 (page 512..518); each sector ends in the nine bytes of
// the controller's Reed-Solomon ECC (page 519 + 528 s .. 527 + 528 s) over its 519 covered bytes.
//
// A scheme passes this layout to its LinBBT, clears the four page buffers, and builds each active
// DUT's page here: the sector encoder is first checked against the stored ECC of the empty
// table (where the variant keeps such constants), then the DUT's bad blocks are entered, the
// sector ECCs computed and the page's byte pairs swapped where the variant says. The sector code
// may be shorter than the nine-byte ECC place; the bytes it leaves stay 0xFF.
#pragma once
#include <functional>

#include "bbm/BadBlockMgr.h"
#include "schemes/table_ecc/LinBBT.h"

class NFCTablePage {
 public:
  static constexpr u32 kSectorBytes = 528;
  static constexpr u32 kEccOffset = 519;  // in a sector
  static constexpr u32 kEccBytes = 9;
  // The ECC of sector 0 of an empty main and mirror table page.
  static constexpr u8 kEmptyEccMain[kEccBytes] = {0xC8, 0x7C, 0xA1, 0xAC, 0xF5,
                                                  0xD9, 0x62, 0xB7, 0xEB};
  static constexpr u8 kEmptyEccMirror[kEccBytes] = {0xC8, 0x2B, 0x8B, 0xC6, 0x30,
                                                    0x9A, 0xEB, 0x9B, 0x35};

  // The table layout for LinBBT.
  static LinBBT::Layout Layout();

  enum SWAP_E : u32 {
    SWAP_NONE,
    SWAP_BEFORE_ECC,             // 16-bit bus: byte pairs swapped, then the ECC computed
    SWAP_AFTER_ECC_UNLESS_HOST,  // 16-bit bus: swapped after the ECC unless the programmer swaps
  };
  // The ECC of the sector at page + offset into out[0 .. 8].
  using SectorEccFn = void (*)(const u8* page, u8* out, int offset);

  struct Options {
    const char* file = nullptr;  // source file named in error reports
    SectorEccFn ecc = nullptr;
    u32 ecc_bytes = kEccBytes;  // bytes the sector code writes from byte 519 of its sector (1..9)
    SWAP_E swap = SWAP_AFTER_ECC_UNLESS_HOST;
    // The encoder check: the ECC the code gives sector 0 of the empty main and mirror pages
    // (ecc_bytes each). Without a check, bytes 519..527 stay 0xFF until the sector ECC is stored.
    bool self_check = true;
    const u8* empty_ecc_main = kEmptyEccMain;
    const u8* empty_ecc_mirror = kEmptyEccMirror;
    // Bytes 519..527 keep the empty table's ECC after the encoder check (else 0xFF) until the
    // sector ECC is stored.
    bool keep_constants = false;
  };

  struct Trace {
    std::function<void(const u8* ecc)> self_check;                 // the encoder check's result
    std::function<void(u32 block, u32 offset, u8 value)> added;    // after each bad block
    std::function<void(u32 sector, const u8* ecc)> sector;         // each sector's ECC place
  };

  NFCTablePage(BadBlockMgr& mgr, LinBBT& bbt, const Options& options)
      : m_mgr(mgr), m_bbt(bbt), m_opt(options) {}

  // DUT dut's main (main = true) or mirror table page, built in its LinBBT buffer (filled with
  // 0xFF before), with the ECC of sectors 0 .. sectors - 1. A wrong encoder is error 552
  // "Bbt0 Signature has wrong ECC value." after the line "BB-TABLE ECC Calculation Error! ...".
  // Options out of range (no code, ecc_bytes outside 1..9, no constants to check against, more
  // sectors than the page holds) are error 553.
  u8* Build(u32 dut, bool main, u32 sectors, const Trace& trace = {});

  // Page bytes 512..517 read "Bbt0" 01 FF (a main table).
  static bool HasMainSignature(const u8* page);

 private:
  void SelfCheck(const u8* page, const u8* expected, const Trace& trace);

  BadBlockMgr& m_mgr;
  LinBBT& m_bbt;
  Options m_opt;
};
