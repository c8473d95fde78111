// The Linux-style on-flash bad-block table: two bits per erase block (11 good, 00 bad; block b in
// byte b / 4 at bits 2 (b mod 4) and up), one table page per device, the main copy signed "Bbt0"
// and the mirror "1tbB", each followed by the version byte 0x01. Every other byte of the page is
// 0xFF.
//
// A scheme owns one LinBBT next to its block mapping. It configures where its variant puts the
// signature and the table bytes (Layout), builds each DUT's page from that DUT's bad-block list
// (BuildPage), adds its own byte swap and ECC, and hands the pages out per DUT. Schemes that read
// tables back at power-up keep the read-back state here: InitialHandle at the start of every scan,
// per table page TakeReadPage / HasSignature / Decode / Found, then GetBadBlockInfo, which fails
// the DUTs without a table when another DUT had one.
#pragma once
#include <array>
#include <functional>

#include "bbm/BadBlockMgr.h"
#include "bbm/BadList.h"
#include "bbm/HostServices.h"
#include "platform/types.h"

class LinBBT {
 public:
  static constexpr u8 kSigMain[4] = {0x42, 0x62, 0x74, 0x30};    // "Bbt0"
  static constexpr u8 kSigMirror[4] = {0x31, 0x74, 0x62, 0x42};  // "1tbB"
  static constexpr u8 kVersion = 0x01;

  struct Layout {
    u32 sig_offset = 0;      // page byte of the signature's first byte
    u32 version_offset = 4;  // page byte of the version
    u32 ff_offset = 0;       // further bytes set to 0xFF (ff_count of them from ff_offset)
    u32 ff_count = 0;
    // Table byte i lies at page byte i + sector_gap x (i / sector_bytes); sector_gap 0: at i.
    u32 sector_bytes = 512;
    u32 sector_gap = 0;
  };

  struct Options {
    const char* file = nullptr;  // the owning scheme's source file, for its error reports
    Layout layout;
    // Report of a buffer the host does not grant.
    u32 alloc_error_code = ALG_ERR_GENERAL;
    const char* alloc_error_text = "Malloc is not successful.";
    // TakeReadPage exchanges the byte pairs of a 16-bit bus's page (tables written swapped);
    // false for tables written in the 8-bit byte order on every bus.
    bool swap_read = true;
    // A second page buffer per DUT for the mirror table, so that both copies are kept at once:
    // BuildPage(dut, false) writes it (MirrorPage) instead of the main page buffer.
    bool mirror_page = false;
  };

  LinBBT(BadBlockMgr& mgr, const Options& options);
  ~LinBBT();  // returns the page buffers and the read-back bytes to the host
  LinBBT(const LinBBT&) = delete;
  LinBBT& operator=(const LinBBT&) = delete;

  // Takes the four page buffers (m_page_sz_bytes each; with mirror_page the four mirror page
  // buffers too) and the per-block read-back bytes (m_dev_blocks) from the host, those not taken
  // yet.
  void Allocate();

  // ---- writing ----
  // Page byte of table byte i.
  u32 TableOffset(u32 i) const;
  // Clears block b's two bits in a page.
  void MarkBad(u8* page, u32 b) const;
  // Fills all page buffers with 0xFF.
  void ClearPages();
  // Writes DUT dut's page (buffer filled with 0xFF before): the signature of the main
  // (main = true) or the mirror table, the version, the variant's 0xFF bytes and a 00 entry for
  // every block of the DUT's bad-block list. added(b, offset, byte) is called after each entry.
  u8* BuildPage(u32 dut, bool main,
                const std::function<void(u32 block, u32 offset, u8 value)>& added = {});

  // ---- reading back ----
  // Start of a scan: no table found on any DUT, no block bad.
  void InitialHandle();
  // Copies a page as the table pass delivers it (one u16 per bus word: the low byte on an 8-bit
  // bus) into DUT dut's page buffer in page byte order; returns the buffer.
  u8* TakeReadPage(u32 dut, const u16* words);
  // The page carries the main (main = true) or mirror signature and the version at the layout's
  // place.
  bool HasSignature(const u8* page, bool main) const;
  // Every 00 entry of the table in page marks its block bad for DUT dut; an entry for
  // table_block itself goes to own_block instead (nothing is recorded when it is empty).
  void Decode(u32 dut, const u8* page, u32 table_block,
              const std::function<void(u32 block, u32 table_byte)>& own_block = {});
  // DUT dut's table was taken from table_block, found at table-page index.
  void Found(u32 dut, u32 table_block, int index);
  // No table on any DUT: false. Otherwise every active DUT without a table is failed ("Fresh and
  // Reprogram devices are mixed %x", READ, 0x4242) and info receives one byte per block.
  bool GetBadBlockInfo(u8* info);
  // Forgets the blocks the tables were found in (new devices).
  void ClearFoundBlocks() { m_BBTBlock.fill(0); }

  u8* Page(u32 dut) const { return m_PageBuf[dut]; }
  // The buffer BuildPage(dut, false) writes: the mirror page with mirror_page, else Page(dut).
  u8* MirrorPage(u32 dut) const { return m_opt.mirror_page ? m_MirrorBuf[dut] : m_PageBuf[dut]; }
  u8* Info() const { return m_BBTInfo.Get(); }
  int FoundIndex() const { return m_BBTFoundIndex; }
  u32 FoundBlock(u32 dut) const { return m_BBTBlock[dut]; }
  const Options& options() const { return m_opt; }

 private:
  BadBlockMgr& m_mgr;
  Options m_opt;
  bbm::HostArrays<u8> m_PageBuf;
  bbm::HostArrays<u8> m_MirrorBuf;
  bbm::HostArray<u8> m_BBTInfo;
  int m_BBTFoundIndex = -1;
  std::array<u32, 4> m_BBTBlock{};
};
