// "ST Skip Bad Blocks" (0x11D): the image skips bad blocks from block 0
// (logical blocks below dev - max bad); then per socket a mirror and a main
// bad-block table in its two highest good blocks, as logical blocks dev - max
// (mirror) and dev - max + 1 (main). A table block holds the socket's 2-bit
// table page in page 0 and a signature page in its last page; both pages are
// two 1024-byte sectors, each followed by its 32-byte BCH parity (m 14, t 18).
// The main block is programmed first. At power-up the four top blocks are read
// back; only the main signature counts.
//
//   table page      block b in byte b / 4 at bits 2 (b mod 4): 11 good, 00 bad;
//   0xFF elsewhere signature page  "Bbt0" (main) or "1tbB" (mirror), 01, FF FF
//   FF, 8 x 10, 4 x 20, the boot
//                   loader's name, 00, then 0xFF; the parity fields' last bytes
//                   carry fixed upper nibbles
//
// On a 16-bit bus every page is byte-swapped in 16-bit pairs after it is built,
// and unswapped when read back.
#pragma once
#include <array>
#include <memory>

#include "bbm/BBMgr_Skip.h"
#include "bbm/BadList.h"
#include "bbm/HostServices.h"

class BBMgr_ST_SKIP_BBT : public BBMgr_Skip {
 public:
  static constexpr u32 kTableBytes = 2048;
  static constexpr u32 kImageBytes = 2112;
  static constexpr u32 kReadPages = 8;

  explicit BBMgr_ST_SKIP_BBT(const BB_SCHEME_PARAMS &p);
  ~BBMgr_ST_SKIP_BBT() override;

  void Initialize() override;
  using BBMgr_Skip::BlockNumTranslate;
  void BlockNumTranslate(u32 logical, u32 phys[4], u32 start) override;
  u32 NumBlocksProgGet() override;
  u32 NumBlocksReadGet() override;
  void PageDataGet(u32 block, u32 page, DATA_MODE_E &mode, u8 *data[4],
                   ImagePageInfo &window) override;
  bool BadBlocksReadNotify() override;
  int GetNumBlocksPreProg() override { return 1; }
  u32 GetPreProgBlock(u32 index, u32 phys[4]) override;
  BB_MARK_STYLE_E BB_QueryStyle() override { return BBMARK_TABLE; }
  int BB_InitialHandleBBMark() override;
  int BB_TableQueryPage(int index, int &block, int &page) override;
  bool BB_TableAnalyzeResult(int index, u16 *data[4]) override;
  int BB_TableGetNumPages() override { return kReadPages; }
  bool BB_GetBadBlockInfo(u8 *info) override;

  u32 MirrorBlock() const { return m_dev_blocks - m_blk_bad_max; }
  u32 MainBlock() const { return m_dev_blocks - m_blk_bad_max + 1; }
  u32 MainLocation(u32 dut) const { return m_location_main[dut]; }
  u32 MirrorLocation(u32 dut) const { return m_location_mirror[dut]; }
  const u8 *TablePage(u32 dut) const { return m_table_page[dut].get(); }
  const u8 *SignaturePage(bool main) const {
    return (main ? m_bBBT_main_sig : m_bBBT_mirror_sig).get();
  }
  bool Found(u32 dut) const { return m_FoundTableInDevice[dut] != 0; }

  // The signature page (unswapped), kImageBytes bytes, rest of page to 0xFF.
  static void BuildSignature(u8 *page, bool main);
  // Table bytes from 0xFF and the listed blocks, then the sector layout with
  // the parities.
  static void BuildTable(u8 *page, const bbm::BadList &list);

 private:
  // Per DUT: its table page and the two table blocks.
  void MapBlocks();
  u8 *HeapPage(const char *what);
  // The page read for DUT d into its read buffer as it was built (unswapped).
  const u8 *ReadPage(u32 d, u16 *words);

  bbm::HostArrays<u8> m_read_buf;
  bbm::HostArray<u8> m_byte_map;
  std::array<u8, 4> m_FoundTableInDevice{};
  std::unique_ptr<u8[]> m_bBBT_mirror_sig;
  std::unique_ptr<u8[]> m_bBBT_main_sig;
  std::array<std::unique_ptr<u8[]>, 4> m_table_page;
  std::array<u32, 4> m_location_mirror{};
  std::array<u32, 4> m_location_main{};
  std::array<bool, 4> m_table_failed{};
};
