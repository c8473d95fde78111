// The ICERA device layout, shared by "BBM ICERA" (0x98) and "BBM ICERA 4bit ECC" (0xF0):
//
//   blocks 0 .. H - 1       header copies, one to one: page 0 the header page (image page with
//                           device size, copy index, the boot copies' physical blocks and a
//                           checksum), page 1 the socket's bad-block bitmap, both with the page
//                           ECC in their spare area; later pages from the image
//   H .. H + B x C - 1      boot-code copies, skipped from H
//   .. S - 1                spare blocks of the boot area (not programmed)
//   S ..                    up to five file-system partitions, each skipped from its own start;
//                           reserves and blocks outside them not programmed (skipped from S)
//
// At power-up with bad-block detection the bitmap page of every header copy is read back,
// checked with its ECC, and the union of the bitmaps gives the bad blocks.
//
//   header page  0-3 checksum of 4-59 (little-endian), 16-19 device blocks, 20 copy index (21-23
//                0), 24-39 physical block of boot copies 0-3 (always four), 56-59 (4-bit form
//                only) physical block of copy 3's last block; every other byte the image's
//   bitmap page  main area: bit b mod 8 of byte b / 8 set for each listed bad block b; spare 0xFF
//
// Pages are composed in target order; on a 16-bit bus the two bytes of every word are exchanged
// before a page goes out (whatever the host's own byte-swap option says).
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/HostServices.h"
#include "schemes/table_ecc/IceraPageEcc.h"

class IceraHeaderCopies : public BadBlockMgr {
 public:
  static constexpr u32 kParts = 5;

  struct Options {
    const char* file = nullptr;        // source file named in error reports
    const char* class_name = nullptr;  // the class named in traces
    icera::PageEcc ecc = icera::PageEcc::Code16;
    // Header bytes 56-59: the physical block of the last block of boot copy 3.
    bool last_boot_block_field = false;
  };

  IceraHeaderCopies(const BB_SCHEME_PARAMS& p, const Options& o);
  ~IceraHeaderCopies() override;

  void Initialize() override;
  void BlockNumTranslate(u32 block, u32 phys[4]) override;
  u32 NumBlocksProgGet() override;
  u32 NumBlocksReadGet() override;
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  bool BadBlocksReadNotify() override;
  bool BBMDisturbBlankCheck() override;
  BB_MARK_STYLE_E BB_QueryStyle() override;
  int BB_InitialHandleBBMark() override;
  int BB_TableQueryPage(int index, int& block, int& page) override;
  bool BB_TableAnalyzeResult(int index, u16* data[4]) override;
  int BB_TableGetNumPages() override;
  bool BB_GetBadBlockInfo(u8* info) override;

  // The first used partition holding block (its reserve belongs to none); -1 when none does.
  int FindFSPartition(u32 block) const;
  bool IsPartitionUsed(u32 i) const;
  // The header checksum: per 4-byte group b0 b1 b2 b3, sum += b1 << 16 | b0 << 8 | b2; the sum
  // folded to 16 bits with OR, complemented.
  static u32 CalculateChecksumI4(const u8* data, u32 length);

  u32 HeaderCopies() const { return m_dwNumHeaderCpy; }
  u32 BootAreaSpareBlocks() const { return m_dwBootAreaSpareBlks; }
  u32 PartitionStart(u32 i) const { return m_dwFSPartStartBlk[i]; }
  u32 PartitionDataBlocks(u32 i) const { return m_dwFSPartDataBlks[i]; }
  s32 PartitionReserve(u32 i) const { return m_dwFSPartBBMax[i]; }

 protected:
  // The page ECC, in the buffers' order (x16: exchanged pairs); pages of m_page_sz_bytes.
  void AddPageEcc(u8* page);
  // The bitmap page read back for table page index on DUT dut, in the buffers' order: true when
  // its ECC holds. scratch: m_spare_sz_bytes for the BCH check.
  bool PageEccHolds(int index, u32 dut, u8* page, u8* scratch);

 private:
  void ReadSettings();
  void ReadPartitions();
  void SetReserves();
  void SelectBlocks();
  void TracePartitions() const;
  // min(image blocks, device blocks - maximum bad blocks), unsigned.
  u32 ProgBlocks() const {
    const u32 room = m_dev_blocks - m_blk_bad_max;
    return m_img_blocks < room ? m_img_blocks : room;
  }
  bool Swapped() const { return m_dev_word_size == 2; }
  void ToTargetOrder(u8* page) {
    if (Swapped()) BBMgr_SwapEndian(page, 0, nullptr, 16);
  }
  // Header page of header block h for DUT d into m_pHeaderPage[d], from the image page.
  void ComposeHeader(u32 d, u32 h, const u8* image, const u32 boot[4][4], const u32 last[4]);
  void ComposeBitmap(u32 d);
  // Bitmap bytes of the blocks a page can hold.
  u32 BitmapBlocks() const { return m_mainarea_sz_bytes * 8; }

  Options m_opt;

 public:
  int m_iLastTablePage = -1;
  bbm::HostArray<u8> m_BadBlockInfo_p;
  u32 m_dwNumHeaderCpy = 4;
  u32 m_dwMaxBBallowedWithinHeaderArea = 0;
  u32 m_dwBootCodeBlocks = 1;
  u32 m_dwBootCodeCopies = 4;
  u32 m_dwImageFSStartBlock = 16;
  u32 m_dwFSPartStartBlk[kParts] = {};
  u32 m_dwFSPartDataBlks[kParts] = {};
  s32 m_dwFSPartBBMax[kParts] = {};
  u32 m_dwBootAreaSpareBlks = 0;
  bbm::HostArrays<u8> m_pHeaderPage;
  bbm::HostArrays<u8> m_pBitmapPage;
  bbm::HostArrays<u8> m_pOutPage;
};
