// "Voicemate2" (0x33): a fixed map of areas. Skip areas keep their blocks within fixed bounds;
// after block 65 a dynamic area lays logical blocks on runs of good blocks (seven pairs, then a
// triple); three language regions of 398 blocks near the device end each open with two good
// pairs (two table blocks and their ECC blocks) and carry a third table block at offset 68.
// Page 0 of logical blocks 0 and 65 is each socket's management page: "Voicemate2", the
// big-endian byte address (block x main bytes per block) of every area's first block, two
// Hamming words and the socket's bad blocks. The table blocks are rewritten per socket so that
// every address word follows that socket's map, with the Hamming word beside it recomputed (a
// word of a block past its area's end follows it onto the area's last block).
//
// A logical block past its area's end (or in the dynamic area's fold) has no block of its own:
// it is not programmed, and a socket where such a block holds image data fails at the scan.
//
// Device layout, N device blocks, R_k = N - 1524 + 398 k:
//   0                  block 0
//   1 .. 64            skip from 1
//   65 .. 81           pairs P_0 .. P_6, triple T (logical 79 .. 81); fold 82 .. 191; 192
//   193 .. 448, 449 .. 512, 513 .. R_0 - 1     skip areas
//   R_k .. R_k + 397   A_k, B_k (tables R_k + 0, 1; ECC R_k + 2, 3), skip from B_k + 2 to
//                      R_k + 67, skip from R_k + 68 (table R_k + 68, ECC R_k + 69)
//   N - 330 .. N - 1   skip area
// Table block 79 (ECC block 80) addresses block T + 2 on every socket.
//
// "Voicemate2" (0x41, BBMgr_Voicemate2_1_27.h) is the same design with another layout.
#pragma once
#include <vector>

#include "bbm/BBMgr_Skip.h"
#include "bbm/BadList.h"
#include "bbm/HostServices.h"

class BBMgr_Voicemate2 : public BBMgr_Skip {
 public:
  static constexpr u32 kRegionBlocks = 398;
  static constexpr u32 kMaxRegions = 6;
  static constexpr u32 kMaxUnits = 10;
  static constexpr u32 kMaxListed = 200;  // bad-block entries of the management page
  static constexpr u32 kBadEntriesAt = 256;

  // The layout of a member of the design.
  struct SkipArea {
    u32 start;
    u32 last;         // the area's last block; 0: the block before the first region
    int fixed_entry;  // entry holding start (-1: none)
    int good_entry;   // entry holding the first good block at or after start (-1: none)
  };
  struct Unit {  // a run of good blocks in the dynamic area
    u32 size;
    u32 entries;  // entries from the unit's first: its start, then start + size
  };
  struct SentTable {  // a table block whose words all go to one unit's start + 2
    u32 table, ecc, unit;
  };
  struct Form {
    const char* file;
    const char* dtor_text;
    SkipArea areas[4];
    u32 tail;  // blocks of the skip area after the regions (0: regions end at N)
    Unit units[kMaxUnits];
    u32 unit_count;
    u32 fold;  // logical blocks after the units and below fold have no block of their own
    SentTable sent[2];
    u32 sent_count;
  };
  static const Form kForm;

  explicit BBMgr_Voicemate2(const BB_SCHEME_PARAMS& params) : BBMgr_Voicemate2(params, kForm, 3) {}
  ~BBMgr_Voicemate2() override;

  void Initialize() override;
  using BBMgr_Skip::BlockNumTranslate;
  void BlockNumTranslate(u32 block, u32 phys[4]) override;
  u32 NumBlocksProgGet() override { return m_dev_blocks; }
  u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  void NewDevicesNotify() override;
  bool BadBlocksReadNotify() override;

  void Store_Address_Into_Managment_Block(u32 dut, u32 entry, u32 block);
  void Store_ECC_Into_Managment_Block(u32 dut, u32 half, u32 ecc);
  // Hamming word of n bytes (n = 128 or 4): 00, column parities, line parities of index bits
  // 4 .. 6, line parities of index bits 0 .. 3 (bits 0 .. 1 when n <= 4).
  static u32 tools_calculate_ecc(const u8* data, u32 n);
  // First good block at or after block.
  u32 Search_Valid_Block(u32 dut, u32 block) const;
  // First p at or after block with p .. p + n - 1 all good.
  u32 Assign_Dynamic_Region(u32 dut, u32 block, u32 n) const;

  // First block of language region k.
  u32 Region(u32 k) const { return m_dwRegion0 + kRegionBlocks * k; }
  u8* MngPage(u32 d) const { return m_pMngBlock[d]; }
  // The image's copy of a saved block (dut < 0) or a socket's copy; null when block is not saved.
  u8* SavedBlock(u32 block, int dut) const;
  // Work space the saved blocks and their copies take.
  u64 WorkSpaceBytes() const { return u64{SavedCount()} * 5 * BlockBytes(); }

  bbm::HostArrays<u8> m_pMngBlock;
  u32 m_dwDynStart[4][kMaxUnits] = {};
  u32 m_dwLangPair[4][kMaxRegions][2] = {};
  u8* m_pWorkSpace = nullptr;
  u32 m_dwMainBytes;
  u32 m_dwSpareBytes;
  u32 m_dwPageBytes;
  u32 m_dwLanguageCnt;

 protected:
  BBMgr_Voicemate2(const BB_SCHEME_PARAMS& params, const Form& form, u32 languages);

 private:
  u32 BlockBytes() const { return m_dwPageBytes * m_pages_per_blk; }
  u32 MainPerBlock() const { return m_dwMainBytes * m_pages_per_blk; }
  u32 SavedCount() const { return 2 * m_form.sent_count + 6 * m_dwLanguageCnt; }
  u32 SavedBlockNumber(u32 i) const;
  u32 AreaLast(const SkipArea& a) const { return a.last != 0 ? a.last : m_dwRegion0 - 1; }
  // One DUT's block as the layout places it; *shared: the block is a bad block or another
  // logical block's (a skip past its area's end, or the dynamic area's fold).
  u32 TranslateOne(u32 d, u32 block, bool* shared = nullptr) const;
  // Entries of one socket; false when a search left its area.
  bool FillEntries(u32 d);
  // True when the image's block holds only erased pages (or lies past the image).
  bool ImageBlockErased(u32 block);
  // The first selected block that has no block of its own on the DUT but data in the image, or
  // 0xFFFFFFFF; erased[b] caches ImageBlockErased (-1: not read).
  u32 LostImageBlock(u32 d, std::vector<signed char>& erased);
  // Words of a saved table block rewritten into the sockets' copies; to = 0xFFFFFFFF: each
  // word's own block translated, else every word sent to block to[d].
  void RewriteTable(u32 table, u32 ecc, const u32* to);

  const Form& m_form;
  u32 m_dwRegion0 = 0;
  u32 m_dwListedMax = kMaxListed;
  bbm::HostArray<u8> m_pPageBuf;  // an image page read at the scan
};
