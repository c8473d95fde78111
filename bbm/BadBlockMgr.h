// The bad-block manager: the interface through which the NAND algorithm hands every bad-block
// decision to the job's scheme, the base class of every scheme, and the scheme registry.
//
// One manager object exists per algorithm object. The job set-up builds it with
// BadBlockMgr::Construct from "Bad block handling type"; the algorithm then calls, in this order:
//   set-up     GetBadBlockMarkOffset, Initialize, NewImageDataNotify (BB_QueryStyle when
//              "bad block detection" is set), BBMDisturbBlankCheck, GetNumBlocksPreProg,
//              NumBlocksProgGet, QueryExpOnChipECCState
//   power-up   BB_InitialHandleBBMark and the scan, GetBlocksToMarkBad, NewDevicesNotify,
//              ReportBadBlock (ascending blocks), ReportBackBadBlock, PostBadBlockInfo,
//              BadBlocksReadNotify
//   program    BlockNumTranslate, QueryExpOnChipECCState, NumWordsProgPerPageGet, PageDataGet
//   read       BlockNumTranslate, NumWordsReadPerPageGet, PageDataGetRead, NewImageDataNotify
//   power-down CleanUpGetBlocksToMarkBad; destruction with DeleteObj.
//
// Configuration faults go to the host's error report (ExceptionRaise), which does not return.
#pragma once
#include <cstddef>

#include "include/FlashAlg64.h"
#include "platform/ProgAPI.h"
#include "platform/types.h"

// Scan style a scheme chooses for the power-up bad-block scan.
enum BB_MARK_STYLE_E : int {
  BBMARK_DEFAULT = 0,    // the algorithm reads the bad-block marks itself
  BBMARK_PAGECHECK = 1,  // the algorithm reads the pages the scheme names; the scheme judges them
  BBMARK_TABLE = 2,      // the algorithm reads the scheme's on-flash table pages
};

// Codes of a special bad-block-mark table: one code per bus word read from the start of the spare
// area (a byte on an x8 bus, a word on an x16 bus), ended by SPBBM_END. Odd codes form an all-of
// group, even codes an any-of group; every code other than 1-6 and 15 ignores its position.
enum SPECIAL_BB_MARK_E : u16 {
  SPBBM_IGNORE = 0,
  SPBBM_WORD_ALL = 1,
  SPBBM_WORD_ANY = 2,
  SPBBM_LOW_ALL = 3,
  SPBBM_LOW_ANY = 4,
  SPBBM_HIGH_ALL = 5,
  SPBBM_HIGH_ANY = 6,
  SPBBM_END = 15,
};

class BadBlockMgr {
 public:
  // ---------------------------------------------------------------- nested types

  // What a manager is constructed from; the algorithm fills it from the device geometry.
  struct BB_SCHEME_PARAMS {
    u32 dev_blocks;
    u32 img_blocks;
    u32 pages_per_block;
    u32 blk_bad_max;
    u32 main_words;   // main area of a page in bus words
    u32 spare_words;  // spare area of a page in bus words
    FlashProgAPI* prog_api_p;
    u8 data_width;    // bus width in bits: 8 or 16
    u32 die_avail_start;
    u32 die_data_start;
    u32 die_avail_end;
    u32 die_data_end;
    u32 whole_avail_size;
  };

  // One entry of a per-DUT bad-block list.
  struct BadBlkTable {
    u32 dwBadBlk;       // the bad block, in report order (ascending)
    u32 dwReDirectBlk;  // replacement block; only reserve-area schemes use it
  };

  // How PageDataGet hands back page data.
  enum DATA_MODE_E : int {
    DATA_MODE_COMMON = 0,   // data[0..3] all point at one page for every DUT; null = no page
    DATA_MODE_PER_DUT = 1,  // one page per DUT; a null entry leaves that DUT's page out
  };

  // The questions a scheme file's query function answers.
  enum BB_SUPPORT_QUERY_E : int {
    BBQ_SCHEME_NAME = 0,  // const char*: display name
    BBQ_UNIQUE_ID = 1,    // u32: the "Bad block handling type" value that selects the scheme
    BBQ_FILE_NAME = 2,    // const char*: the scheme's source file name
    BBQ_CONSTRUCT = 3,    // BBConstructFunc
  };

  // Where a manager object's memory comes from.
  enum ALIGNED_BUF_E : int {
    ALIGNED_BUF_PHAPI = 1,  // the facade's aligned-buffer pool
  };

  // A scheme file's query function: stores the answer in *out (always a void* slot; an ID is
  // stored as an integer in it) and returns true, or false for an unknown question.
  using BBQueryFunc = bool (*)(BB_SUPPORT_QUERY_E what, void** out);
  using BBConstructFunc = BadBlockMgr* (*)(BB_SCHEME_PARAMS* params);

  static constexpr int kMaxBBSchemes = 256;
  static constexpr u32 kMaxSockets = 4;

  // Names of job parameters that several schemes read.
  static const char* const m_spec_func_BB_type;
  static const char* const m_spec_func_spare_area_type;
  static const char* const m_spec_func_needed_good_blk_start;
  static const char* const m_spec_func_needed_good_blk_size;
  static const char* const m_spec_func_RBA_start;
  static const char* const m_spec_func_RBA_size;
  static const char* const m_spec_func_UBA_start;

  // ---------------------------------------------------------------- construction

  BadBlockMgr(u32 dev_blocks, u32 img_blocks, u32 pages_per_block, u32 blk_bad_max,
              u32 main_words, u32 spare_words, FlashProgAPI* prog_api_p, u8 data_width,
              u32 die_avail_start, u32 die_data_start, u32 die_avail_end, u32 die_data_end,
              u32 whole_avail_size, u32 bb_mark_offset);
  // The same from the construction record; every scheme passes mark offset 0 but one.
  explicit BadBlockMgr(const BB_SCHEME_PARAMS& params, u32 bb_mark_offset = 0);
  BadBlockMgr(const BadBlockMgr&) = delete;
  BadBlockMgr& operator=(const BadBlockMgr&) = delete;

  // Managers live in the aligned-buffer pool; the placement delete gives the block back when a
  // constructor raises an error report.
  static void* operator new(std::size_t size, ALIGNED_BUF_E where);
  static void operator delete(void* p, ALIGNED_BUF_E where);
  static void operator delete(void* p);
  // Runs the destructor and gives the object's block back to the pool (the pool's last block).
  void DeleteObj();

  // ---------------------------------------------------------------- the virtual interface
  // (in the order of the virtual table)

  virtual void Initialize();
  virtual void BlockNumTranslate(u32 logical, u32 phys[4]) = 0;
  virtual u32 NumBlocksProgGet() = 0;
  virtual u32 NumBlocksReadGet() = 0;
  virtual u32 NumWordsProgPerPageGet(u32 block, u32 page);
  virtual u32 NumWordsReadPerPageGet(u32 block, u32 page);
  virtual void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                           ImagePageInfo& window);
  virtual void PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window);
  virtual int ReportBadBlock(u16 dut_mask, u32 block);
  virtual int ReportBackBadBlock(u8* info);
  virtual void NewDevicesNotify();
  virtual bool BadBlocksReadNotify();
  virtual void NewImageDataNotify();
  virtual u32 GetBadBlockMarkOffset();
  virtual void PostBadBlockInfo();
  virtual int GetBlocksToMarkBad(int count[4], u32* list[4], u8* mark_page, int* pages);
  virtual void CleanUpGetBlocksToMarkBad(int count[4], u32* list[4]);
  virtual int FillBadBlocksWithZeros();
  virtual int EraseBadBlockBeforeFillWithZeros();
  virtual bool HasSpecialBBmark();
  virtual u16* GetSpecialBBmark();
  virtual int GetNumBlocksPreProg();
  virtual u32 GetPreProgBlock(u32 index, u32 phys[4]);
  virtual void BlockNumTranslate_Skip(u32 logical, u32 phys[4], u32 start);
  virtual void BBMgr_SwapEndian(u8* src, u32 bytes, u8* dst, u8 width);
  virtual bool BBMDisturbBlankCheck();
  virtual void BBTable_Flexmemcpy(u8* dst, u8* src, u32 count, u8 width);
  virtual BB_MARK_STYLE_E BB_QueryStyle();
  virtual int BB_InitialHandleBBMark();
  virtual int BB_MarkQueryPage(int index, int block, int& page, u16* expect, u16* mask);
  virtual u16 BB_MarkAnalyzePageResult(int index, int block, u16* result);
  virtual int BB_MarkGetNumPages(int block);
  virtual int BB_TableQueryPage(int index, int& block, int& page);
  virtual bool BB_TableAnalyzeResult(int index, u16* data[4]);
  virtual int BB_TableGetNumPages();
  virtual bool BB_GetBadBlockInfo(u8* info);
  virtual int GetPIValue(u32* value, u32 index);
  virtual int QueryExpOnChipECCState(int block);
  virtual bool NeedBBMStyleErase();
  virtual u32 ErrorBitsAllowedPerPage(int block);
  virtual u32 ErrorBitsAllowedPerSector(int block);
  virtual u32 TotallyErrorBitsAllowedInBlock(int block);
  virtual ~BadBlockMgr();

  // ---------------------------------------------------------------- services for schemes

  // Reads a required job parameter; a missing one is error 553 "Missing parameter: %s", reported
  // with the caller's line and file. Returns the host's nonzero answer.
  int SFValueGetPrivate(const char* name, u32* value, u16 line, const char* file);
  // Checks the user data image (host job value 18) against max_size; returns the image size.
  u32 UserDataSizeCheck(u32 max_size);
  // Posts a text of any length in event-log lines of at most 85 characters, cut after commas.
  void MgrLogMsg(char* text, int size);
  // DUT n counted from 1 -> the socket number the operator sees.
  static u32 SocketNumChange(u32 n) { return 5 - n; }
  // Entries each bad-block list holds at the most (0 before Initialize).
  u32 BadListCapacity() const { return m_bb_list_size; }
  // Copies DUT dut's listed bad blocks into the scratch list; *out points at it. Returns the count.
  u32 GetBadBlockTable(u32 dut, u32** out);

  // The mask of DUTs on which a block is bad according to a special-mark table. read(pos, code)
  // is called once for every position from the first up to where the walk stops (ignored
  // positions included, as the bus reads them in turn) and returns the DUTs on which that spare
  // word is marked in the bits SpecialBBmarkBits(code) names. The walk ends at SPBBM_END or after
  // max_positions entries. A table without any code 1-6 marks no block bad.
  template <class ReadFn>
  static u16 SpecialBBmarkEvaluate(const u16* table, ReadFn&& read, u32 max_positions = 0xFFFFFFFFu);
  // Bits of a bus word that a special-mark code compares (0 for an ignored position).
  static u16 SpecialBBmarkBits(u16 code);

  // ---------------------------------------------------------------- the registry

  static int AddBBScheme(BBQueryFunc query);
  static int GetAllBBSchemes();
  // The listing of GetAllBBSchemes, written in chunks through print.
  static int GetAllBBSchemes(int (*print)(const char* text));
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params, const char* parameter_name = nullptr);
  // The construct function of scheme class T, for its registration line: the object in the
  // aligned-buffer pool, built from the record (T's constructor takes the record alone).
  template <class T>
  static BadBlockMgr* New(BB_SCHEME_PARAMS* params) {
    return new (ALIGNED_BUF_PHAPI) T(*params);
  }
  static bool GetBBSchemeCallBack(int id, BBQueryFunc* out);
  static bool BBSchemeGetName(BBQueryFunc query, const char** name);
  static bool BBSchemeContruct(BBQueryFunc query, BB_SCHEME_PARAMS* params, BadBlockMgr** out);
  // The answer of a scheme file's query function, from the file's registration statics.
  static bool BBSchemeAnswer(BB_SUPPORT_QUERY_E what, void** out, const char* name,
                             const char* file, u32 id, BBConstructFunc construct);

  static BBQueryFunc BBQ_Ptrs[kMaxBBSchemes];
  static int iNumBBQEntries;

  // ---------------------------------------------------------------- the base record

  u32 m_dev_blocks;
  u32 m_img_blocks;
  u32 m_die_avail_start;
  u32 m_die_data_start;
  u32 m_whole_avail_size;
  u32 m_die_avail_end;
  u32 m_die_data_end;
  u32 m_pages_per_blk;
  u32 m_page_size;          // main area in bus words
  u32 m_main_size;          // the same; never changed
  u32 m_spare_size;         // spare area in bus words
  u32 m_total_size;         // main + spare words
  u32 m_mainarea_sz_bytes;
  u32 m_spare_sz_bytes;
  u32 m_page_total_bytes;
  u32 m_page_sz_bytes;      // page bytes (main + spare), the size PageDataGet uses
  u32 m_dev_word_size;      // bytes per bus word
  u32 m_dev_word_bits;      // bus width in bits
  u32 m_spare_area_enable;  // page transfers include the spare words
  u32 m_blk_bad_max;        // bad blocks allowed per DUT
  u32 m_needed_good_blk_start;
  u32 m_needed_good_blk_size;
  bool m_is_initialized;
  FlashProgAPI* m_prog_api_p;
  BadBlkTable* m_bad_blk_table[4];  // per DUT, m_blk_bad_max + 1 entries
  u32* m_bb_table_buf;              // scratch list for GetBadBlockTable
  u32 m_bad_blk_cnt[4];             // entries listed per DUT
  u32 m_bad_blk_found[4];           // blocks reported bad per DUT, listed or not
  u32 m_bb_mark_offset;             // mark offset the scheme imposes; 0 = the algorithm's own
  u32 m_post_info_cnt;

  // Error report to api (a scheme's host; without one, the facade's); does not return. For the
  // components that raise on a manager's behalf.
  [[noreturn]] static void ErrorRaiseOn(FlashProgAPI* api, u32 code, u16 line, const char* file,
                                        const char* text);

 protected:
  // Error report to the manager's host; does not return.
  [[noreturn]] void ErrorRaise(u32 code, u16 line, const char* file, const char* text) const;
  // The skip walk: phys[d] = logical moved past DUT d's listed bad blocks from block start on,
  // until no further bad block falls into the grown range. A result at or beyond the device on a
  // DUT in error_duts is error 40 (reported with file); on other DUTs it is kept, capped at
  // 0xFFFFFFFF (no block).
  void SkipTranslate(u32 logical, u32 phys[4], u32 start, u16 error_duts, const char* file,
                     u16 line);
  // "Bad Block Marker Offset" = 1 on 2048-word pages imposes mark offset 48; 1 on other pages is
  // error 553 "Invalid setting for "BB Marker Offset"" (reported with file and line).
  void BBMarkerOffsetOptionRead(const char* file, u16 line);
  // The checks of BadBlocksReadNotify: per DUT, more listed bad blocks than allowed (the count is
  // cut to the limit), a listed block 0 (when block0_checked) or a listed block in the
  // required-good area fails that DUT (event-log line, DutFailReport(READ, 1 << d, 0, 1)).
  // Without block0_checked a listed block 0 is passed over by both block tests. Returns true
  // when the host answered 0 to a report (the job stops).
  // failed (when given): the DUTs this check failed, bit d for DUT d.
  bool BadBlocksCheck(bool block0_checked, u8* failed = nullptr);

 private:
  // Entries each bad-block list was allocated with (m_blk_bad_max + 1, at most one per block
  // of the device plus one).
  u32 m_bb_list_size;
};

// ---------------------------------------------------------------- registration of a scheme file
//
// Every scheme source file registers itself from a static initialiser:
//
//   BB_SCHEME_REGISTER(0x62, "Skip Bad Blocks for MLC", "BBMgr_Skip_MLC",
//                      &BadBlockMgr::New<BBMgr_Skip_MLC>);
//
// defines the file statics _BBSchemeName, _BBFileName, _BBUniqueID, _fpBBSchemeCtr, the query
// function QueryBBScheme and _BBDummy (what AddBBScheme returned). An alias file names another
// class's Construct. The registry's order is the link order: see schemes/CMakeLists.txt.
#define BB_SCHEME_REGISTER(id, name, file, construct)                                       \
  static const char* _BBSchemeName = name;                                                  \
  static const char* _BBFileName = file;                                                    \
  static u32 _BBUniqueID = id;                                                              \
  static BadBlockMgr::BBConstructFunc _fpBBSchemeCtr = construct;                           \
  static bool QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E what, void** out) {             \
    return BadBlockMgr::BBSchemeAnswer(what, out, _BBSchemeName, _BBFileName, _BBUniqueID,  \
                                       _fpBBSchemeCtr);                                     \
  }                                                                                         \
  [[maybe_unused]] static int _BBDummy = BadBlockMgr::AddBBScheme(&QueryBBScheme)

// ---------------------------------------------------------------- template bodies

template <class ReadFn>
u16 BadBlockMgr::SpecialBBmarkEvaluate(const u16* table, ReadFn&& read, u32 max_positions) {
  if (table == nullptr) return 0;
  u16 result = 0;
  bool started = false;
  for (u32 pos = 0; pos < max_positions && table[pos] != SPBBM_END; ++pos) {
    const u16 code = table[pos];
    const u16 marked = static_cast<u16>(read(pos, code) & 0xF);
    if (SpecialBBmarkBits(code) == 0) continue;
    const bool all_of = (code & 1) != 0;
    if (!started) {
      started = true;
      result = marked;
    } else if (all_of) {
      result &= marked;
    } else {
      result |= marked;
    }
    if (all_of && result == 0) return 0;
  }
  return result;
}
