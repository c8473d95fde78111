// The reserved-area structures of the GBBM replacement schemes, and the pieces of their layout
// that every such scheme shares.
//
// The device is split into the user block area (UBA), whose blocks take the image one to one, and
// the reserved block area (RBA) at the device end. UBA blocks below the unlocked-area start form
// the locked area, the others the unlocked area. Bad UBA blocks are replaced from the RBA: locked
// ones top-down from the device's last block, unlocked ones bottom-up from the RBA start. A few
// RBA blocks are special blocks that carry what the target reads back:
//   PCB page        "ULOCKPCH" (unlocked area) or "LOCKPCHD" (locked area), version 1, the other
//                   PCB block of the pair, then a 64-bit zero
//   map page        sections of 512 bytes: FE FC 01 00, then up to 127 entries {bad block,
//                   replacement - RBA start} of 16 bits each
//   partition page  "XSRPARTI", 0x11000, n, then n entries {ID, Attribute, Start, Length}; the
//                   XSR form signs "PARTI" and three zero bytes and is zero after the entries
// Numbers are little-endian; every byte no field covers is 0xFF. A page buffer holds the main
// area followed by the spare area.
//
// A scheme builds each special page, then finishes it with FinishPage: the spare area by the
// main-area size (small pages carry a page number and the plain 3-byte Hamming code of the first
// 512 bytes, large pages a fixed pattern), then, on a 16-bit device whose host does not swap the
// bytes itself, the exchange of every byte pair of the whole buffer (the code is taken before).
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/BadList.h"
#include "bbm/HostServices.h"
#include "platform/types.h"

// The members a version-2 scheme with three special blocks (logical blocks L, L + 1, L + 2: first
// and second unlocked PCB block, locked PCB block) holds besides the base record; its scheme class
// takes them as a second base, and the GBBM steps below work on them.
struct GBBM2Members {
  u32 m_usRBAStartNo = 0;
  u32 m_usRBABlkAmount = 0;
  u32 m_usUBAStartNo = 0;
  u32 m_logical_blocks = 0;  // L: image blocks in the UBA
  u32 m_UnlockedAreaStartBlk = 0;
  // No special block until the first scan has chosen them.
  u32 m_first_LPCB_blk[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  u32 m_first_UPCB_blk[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  u32 m_second_UPCB_blk[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  u32 m_page_bytes = 0;
  bbm::HostArrays<u8> m_pUPCBPage;  // unlocked PCB page per DUT
  bbm::HostArrays<u8> m_pLPCBPage;  // locked PCB page
  bbm::HostArrays<u8> m_pUBMPPage;  // unlocked map page
  bbm::HostArrays<u8> m_pLBMPPage;  // locked map page
  bbm::HostArrays<u8> m_pWorkPage;  // composed large pages
  bbm::HostArray<u8> m_pBlankPage;  // all 0xFF, shared

  static constexpr u32 kSpecialBlocks = 3;
};

class GBBM {
 public:
  // The special pages, in the order the schemes build them; the number is what the spare-area
  // writers receive.
  enum PAGE_KIND_E : u32 {
    KIND_UPCB = 0,          // unlocked-area PCB page
    KIND_PARTI = 1,         // partition page (version 2.2; version 2 writes no page of it)
    KIND_LPCB = 2,          // locked-area PCB page
    KIND_UNLOCKED_MAP = 3,  // unlocked-area map page
    KIND_LOCKED_MAP = 4,    // locked-area map page
    KIND_UPCB2 = 5,         // second unlocked-area PCB page (version 2.2)
    KIND_EPIA = 6,          // EPIA page (version 2.2)
  };

  // The spare area of a page of 512 main words on a 16-bit bus (8-bit: SetSpareAreaValues;
  // any other width: left as it is).
  enum SMALL_X16_E : u32 {
    X16_ALL_FF,        // the whole spare area 0xFF, no code
    X16_SPARE_VALUES,  // SetSpareAreaValues as on the 8-bit bus
    X16_FE_5_21,       // 0xFF except bytes 5 and 21, which are 0xFE; no code
  };

  // The partition page's signature and what follows its last entry.
  enum PARTITION_FORM_E : u32 {
    PARTI_XSR_FF,  // "XSRPARTI"; the rest of the section 0xFF
    PARTI_ZERO,    // "PARTI" and three zero bytes; the rest of the main area zero
  };

  struct Options {
    const char* file = nullptr;  // the scheme's source file name, for its error reports
    u32 last_kind = KIND_LOCKED_MAP;  // KIND_LOCKED_MAP in version 2, KIND_EPIA in 2.2
    SMALL_X16_E small_x16 = X16_ALL_FF;
    PARTITION_FORM_E partition = PARTI_XSR_FF;
    // Large pages: the code of the page's first 512 bytes, written from spare byte 8 on (at most
    // 8 bytes); word_size is the bus's bytes per word. Null: no code.
    void (*large_code)(const u8* section, u8* out, u32 word_size) = nullptr;
  };

  // The area parameters a scheme reads.
  struct Layout {
    u32 rba_start = 0;       // "RBA area: Start block"
    u32 rba_blocks = 0;      // "RBA area: Number of blocks"
    u32 uba_start = 0;       // "UBA area: Start block"
    u32 unlocked_start = 0;  // "Unlocked area: Start block"
  };

  // One entry of the partition page.
  struct PartEntry {
    u32 id;
    u32 attribute;
    u32 start;
    u32 length;
  };

  static constexpr u32 SECTION_BYTES = 512;
  static constexpr u32 SLOT_BYTES = 16;          // spare bytes that go with one section
  static constexpr u32 MAP_SECTION_ENTRIES = 127;
  static constexpr u32 MAX_PART_ENTRIES = 31;
  static constexpr u32 NO_BLOCK = 0xFFFFFFFFu;
  static constexpr const char* SIG_UNLOCKED = "ULOCKPCH";
  static constexpr const char* SIG_LOCKED = "LOCKPCHD";
  static constexpr const char* SIG_PARTITION = "XSRPARTI";
  static constexpr u8 SIG_PARTI_ZERO[8] = {'P', 'A', 'R', 'T', 'I', 0, 0, 0};

  GBBM(BadBlockMgr& mgr, const Options& options);

  // ---- structures: byte writers over a page buffer; main_bytes is the page's main area ----

  // The PCB header at byte 0 of the page (nothing when the main area holds no 512-byte section).
  static void WritePCBHeader(u8* page, u32 main_bytes, const char* signature, u32 next_block);
  // Map sections at bytes 512 x s, s < sections, each written only when it lies within the main
  // area: the header, then the list entries with lo <= dwBadBlk < hi in list order, 127 to a
  // section. header2 is the third header byte. Returns the entries recorded; qualifying entries
  // beyond the written sections are left out.
  static u32 WriteMapSections(u8* page, u32 main_bytes, u32 sections,
                              const BadBlockMgr::BadBlkTable* list, u32 count, u32 lo, u32 hi,
                              u32 rba_start, u8 header2 = 0x01);
  // The partition page at byte 0 in the Options' form: at most MAX_PART_ENTRIES entries (more is
  // an assertion).
  void WritePartitionPage(u8* page, u32 main_bytes, const PartEntry* entries, u32 n) const;

  // The EPIA page (version 2.2) at byte 0: ID and size (32-bit), then the 504 information bytes.
  static constexpr u32 EPIA_INFO_BYTES = 504;
  static void WriteEPIAPage(u8* page, u32 main_bytes, u32 id, u32 size, const u8* info);

  // ---- spare area and page finishing ----

  // Small page (512 main words): the first 16 spare bytes; page is the page start (the code's
  // source), spare the spare area inside the same buffer.
  //   kinds 0, 2, 3  a0 a1 a2, FE FF FF, e0 e1 e2, 00 00, FF x5 with the 24-bit page number a:
  //                  RBA start x pages (0), (device blocks - 1) x pages (2), RBA start x pages + 2 (3)
  //   kind 1         not written
  //   kinds 4-6      FE FF FF, e0 e1 e2, 00 00, FF x8
  // As in the large-page writer, a kind past Options::last_kind is refused; both writers refuse a
  // spare area shorter than what they write (error 552 "Not defined spare area.").
  void SetSpareAreaValues(const u8* page, u8* spare, u32 kind) const;
  // Large page (1024 or 2048 main words): spare bytes 0-7 = FF FF FF FF FF FE FF FF, then the
  // Options' large_code when there is one. A kind past Options::last_kind is error 552 "Not a
  // special block.".
  void SetSpareAreaValuesLargeDW(const u8* page, u8* spare, u32 kind) const;
  // The spare area by the main words per page (512: small page, with the Options' rule on a
  // 16-bit bus; 1024 or 2048: large page; 256: error 552 "Under development."; others: error 552
  // "Not defined spare area."), then the pair exchange of a 16-bit device (SwapsPairs).
  void FinishPage(u8* page, u32 kind) const;
  // True on a 16-bit device whose host does not swap the bytes of each word itself.
  bool SwapsPairs() const;

  // ---- large pages composed of sections (2048 main bytes, four sections, four spare slots) ----

  // True when the page has four 512-byte sections with a 16-byte spare slot each.
  bool Composable() const;
  // The form of the special pages by the main words per page: false for 512 (small), true for a
  // composable large page (1024, and 2048 with with_2048; a 16-bit bus only with x16_only). Any
  // other large or 256-word page is error 552 "Under development."; any other size is traced and
  // error 552 "Not defined spare area.".
  bool LargeSpecialPages(bool with_2048, bool x16_only = false) const;
  // Section s of page = src_section (null: 0xFF), spare slot s = src_slot (null: 0xFF).
  void PutSection(u8* page, u32 s, const u8* src_section, const u8* src_slot) const;
  // The first spare slot of a finished page.
  const u8* Slot0(const u8* page) const { return page + m_mgr.m_mainarea_sz_bytes; }
  // One section of a version-2.2 composed page: section `section` of the finished page src with
  // src's first spare slot, its bytes 8-10 the inverted Hamming code (EccGen_S) of the section as
  // it stands (pair-exchanged on a 16-bit device); src null: an all-0xFF section and slot.
  struct Source {
    const u8* page;
    u32 section;
  };
  void PutCodedSection(u8* w, u32 s, const Source& src) const;
  // A composed PCB page: image (null: all 0xFF) with sections and slots 0-1 replaced by the PCB
  // page's first section and slot.
  void ComposePCBPage(u8* w, const u8* image, const u8* pcb) const;
  // A composed page of two finished pages: all 0xFF, then sections and slots 0-1 the first
  // section and slot of `first`, 2-3 those of `second` (null: left 0xFF).
  void ComposePair(u8* w, const u8* first, const u8* second) const;
  // A composed map page: the map's first section twice, then two 0xFF sections that begin with
  // its first four bytes; its first spare slot four times.
  void ComposeMapPage(u8* w, const u8* map) const;

  // ---- small pages (512 main words) of a PCB block ----

  // Page `page` of a PCB block of the version-2.2 and XSR layouts: on a 16-bit bus page 0 the PCB
  // page, page 1 `middle`, from page 2 on the map, each copied into work with its second 512
  // bytes replaced by the first; on any other bus pages 0-1 the PCB page, 2-3 `middle`, from 4 on
  // the map. Null where the page is null (a null middle): the caller's all-0xFF page.
  u8* SmallPCBPage(u32 page, u8* pcb, u8* middle, u8* map, u8* work) const;

  // ---- layout ----

  // The first steps of a replacement scheme's Initialize: "Unlocked area: Start block" (returned);
  // "RBA area: Number of blocks" less the special blocks as each DUT's bad-block limit (an RBA of
  // fewer blocks is error 553 "RBA area holds fewer than N blocks."); the base Initialize.
  u32 ReadUnlockedAndLimit(u32 specials) const;
  // "RBA area: Start block" and "RBA area: Number of blocks", "UBA area: Start block", each with
  // its event-log line; with os the two "OS:" parameters (required, their values unused); the
  // unlocked-area line. The areas become the layout.
  const Layout& ReadAreas(u32 unlocked_start, bool os);

  // The areas the scheme read; the spare writers, checks and walks below use them.
  void SetLayout(const Layout& layout) { m_layout = layout; }
  const Layout& GetLayout() const { return m_layout; }
  // The area checks, each error 553: "Image blks exceed device blks", "UBA area exceeds device
  // size.", "RBA area exceeds device size.", "RBA area is not at the end of the device", "UBA
  // start block is in RBA area.", "Start of second partition is below UBA start", "Start of
  // second partition overlaps with RBA area".
  void CheckLayout() const;
  // Image blocks that go into the UBA: image blocks - RBA blocks - UBA start (the image covers the
  // device, the RBA's share is not programmed); an image too small for that is error 553.
  u32 DataBlocks() const;
  // Physical block of data block `logical` on every DUT: logical + UBA start (past the RBA when
  // it reaches it), error 553 "effective block number exceeds device size" at the device end,
  // then each DUT's replacement where its list holds the block.
  void TranslateData(u32 logical, u32 phys[4]) const;
  // DUT dut's special blocks and replacements: top[0..n_top) receive the good blocks counted
  // down from the device's last block, bottom[0..n_bottom) those counted up from the RBA start;
  // then each list entry with bad block b gets its dwReDirectBlk: b < locked_from: unchanged;
  // b < unlocked start: the next good block down; b < RBA start: the next good block up; else b.
  // When the two walks met: error 552 "RBA table overflow".
  void AssignReplacements(u32 dut, u32* top, u32 n_top, u32* bottom, u32 n_bottom,
                          u32 locked_from = 0) const;

  // ---- special blocks ----

  // Per DUT d: with more bad blocks than the RBA takes, NO_BLOCK in every special block and the
  // DUT failed; otherwise top[i][d] the good blocks counted down from the device's last block,
  // bottom[i][d] those counted up from the RBA start, and the replacements (AssignReplacements,
  // with locked_from). True when a failure asked to stop the job.
  bool AssignSpecialBlocks(u32* const* top, u32 n_top, u32* const* bottom, u32 n_bottom,
                           u32 locked_from = 0) const;
  // Per DUT: the locked PCB block at the top (lpcb), the two unlocked PCB blocks from the RBA start
  // up (upcb1, upcb2) and the replacements, as AssignSpecialBlocks.
  bool AssignPCBBlocks(u32 lpcb[4], u32 upcb1[4], u32 upcb2[4]) const;
  // A DUT listing more bad blocks than its maps hold on the device: the line "Map table is too
  // small for %d blocks on DUT%d \n" and its failure (stop: the host asked to stop the job); true.
  bool MapTooSmall(u32 d, u32 capacity, bool& stop) const;

  // ---- the steps of a version-2 scheme (GBBM2Members) ----

  // Initialize up to the area checks: ReadUnlockedAndLimit, the page buffers, ReadAreas with the
  // "OS:" parameters.
  void InitializeV2(GBBM2Members& m);
  // The page buffers (PageReady): every DUT's PCB, map and work pages, then extra's pages when
  // given, then the blank page.
  void PagesV2(GBBM2Members& m, bbm::HostArrays<u8>* extra = nullptr) const;
  // ReadAreas into the members.
  void AreasV2(GBBM2Members& m, u32 unlocked_start, bool os);
  // The area checks and L.
  void CheckLayoutV2(GBBM2Members& m) const;
  // Each DUT's special blocks and the replacement of every listed bad block. True: stop the job.
  bool CalculateReplacementBlksV2(GBBM2Members& m) const;
  // Replacements, then each DUT's PCB and map pages (refilled first, built or not). True: stop.
  bool PCBBufferGenerateV2(GBBM2Members& m) const;
  // Logical block past L + 2: error 40; the special blocks; image blocks through the UBA.
  void BlockNumTranslateV2(const GBBM2Members& m, u32 logical, u32 phys[4]) const;
  // Special block k on pages of 512 main words: PCB pages 0-1, 0xFF 2-3, map from 4 on in the
  // first unlocked PCB block; all 0xFF in the second; PCB, the image page, map in the locked one.
  void SmallPageGetV2(const GBBM2Members& m, u32 block, u32 k, u32 page,
                      BadBlockMgr::DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) const;

  // ---- the six special blocks of a version-2.2 scheme ----

  // special[k][d], k 0-3: two blank blocks, the first and second unlocked PCB block, counted up
  // from the RBA start; k 4-5: the locked PCB block and a blank one, counted down from the device
  // end.
  static constexpr u32 kV22SpecialBlocks = 6;
  // AssignSpecialBlocks for them (with locked_from), each assigned DUT's first unlocked and locked
  // PCB block traced. True: stop the job.
  bool AssignSpecialBlocksV22(u32 (&special)[kV22SpecialBlocks][4], u32 locked_from = 0) const;
  // Logical block past data_blocks + 5: error 40; special block k on special[k]; image blocks
  // through the UBA.
  void TranslateV22(const u32 (&special)[kV22SpecialBlocks][4], u32 data_blocks, u32 logical,
                    u32 phys[4]) const;

  // ---- the special blocks of a version-2 scheme ----

  // Special block k (0: first unlocked, 1: second unlocked, other: locked PCB block) per DUT.
  static void TranslatePCB(u32 k, const u32 upcb1[4], const u32 upcb2[4], const u32 lpcb[4],
                           u32 phys[4]);
  // DUT d's PCB pages and maps, from its bad-block list, each finished: the unlocked PCB page
  // naming upcb_next, the locked one naming lpcb_next, the unlocked and locked maps of `sections`
  // sections with their third header byte. A list longer than capacity fails the DUT instead
  // (stop: the failure asked to stop the job); false then, nothing written.
  struct PCBPages {
    u8* upcb;
    u8* lpcb;
    u8* umap;
    u8* lmap;
    u32 upcb_next;
    u32 lpcb_next;
    u8 umap_header2;
    u8 lmap_header2;
    u32 unlocked_start;  // the unlocked map's entries from here to rba_start
    u32 rba_start;
    u32 locked_from;  // the locked map's entries from here to unlocked_start
    u32 sections;
    u32 capacity;
  };
  bool WritePCBPages(u32 d, const PCBPages& p, bool& stop) const;
  // Page `page` of logical block `block`, data_blocks image blocks then the special blocks up to
  // prog_blocks: past them or past the block's pages the range error; an image block's page
  // from the image (true); false for a special block.
  bool ImagePageGet(u32 block, u32 page, u32 data_blocks, u32 prog_blocks,
                    BadBlockMgr::DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) const;
  // Selects blocks from .. to - 1 for program and erase and commits the selection.
  void SelectSpecialBlocks(u32 from, u32 to) const;

  // ---- page buffers in host memory ----

  // page: m_page_sz_bytes from the host when it holds none (error 545 "Cannot allocate the GBBM
  // page buffers" when refused), then filled with 0xFF.
  void PageReady(bbm::HostArray<u8>& page) const;
  void PageFill(u8* page) const;

  // ---- page buffers in the host's work space ----

  // The work space, when it holds `pages` pages of m_page_sz_bytes; a smaller one is error 545
  // "Work space is too small for the GBBM page buffers".
  u8* WorkSpacePages(u32 pages) const;

  [[noreturn]] void Raise(u32 code, u16 line, const char* text) const;

 private:
  BadBlockMgr& m_mgr;
  Options m_opt;
  Layout m_layout;
};
