// Small schemes for the job tests: one that records the calls the algorithm makes, one with its
// own page checks and one with an on-flash table. They register under IDs no real scheme uses.
#pragma once
#include <set>
#include <string>
#include <vector>

#include "bbm/BBMgr_Skip.h"

namespace jobtest {

constexpr u32 kRecorderId = 0x7E00;   // default mark scan, records the calls
constexpr u32 kPageCheckId = 0x7E01;  // BBMARK_PAGECHECK
constexpr u32 kTableId = 0x7E02;      // BBMARK_TABLE

// Table page of the table scheme: page i of the device's last block, bytes "BT", a count and the
// bad blocks as big-endian pairs.
constexpr u8 kTableMagic0 = 'B';
constexpr u8 kTableMagic1 = 'T';

// What the test schemes do, set by a test before Initialize.
struct SchemeConfig {
  // Recorder: the style it answers (BB_QueryStyle).
  int style = BBMARK_DEFAULT;
  // Page check: the page and the spare byte that carries the scheme's own mark.
  int check_page = 0;
  u32 check_spare_byte = 1;
  // Page check: DUTs whose check fails (high byte of the analysis).
  u16 check_fail_duts = 0;
  // Table: pages in the table.
  int table_pages = 1;
  // BB_GetBadBlockInfo: -1 the scheme's own verdict, 0 false, 1 true.
  int info_answer = -1;
  // GetBlocksToMarkBad: status and per-DUT lists.
  int new_bad_status = 2;
  std::vector<u32> new_bad[4];
  // Special mark table (empty: none).
  std::vector<u16> special;
  // Blocks the scheme says pre-program (GetNumBlocksPreProg).
  int pre_prog = 0;
  // On-chip ECC mask the scheme asks for every block.
  int on_chip_ecc = 0;
  // A job parameter the scheme's Initialize requires (null: none).
  const char* required = nullptr;
  // Mark offset the scheme asks for (0: the algorithm's own).
  u32 mark_offset = 0;
};

SchemeConfig& Config();
// Every manager call, in order ("ReportBadBlock 0x9 5", ...).
std::vector<std::string>& Calls();
void Reset();

class TestScheme : public BBMgr_Skip {
 public:
  TestScheme(BB_SCHEME_PARAMS* p, BB_MARK_STYLE_E style);
  ~TestScheme() override;

  void Initialize() override;
  void NewImageDataNotify() override;
  u32 GetBadBlockMarkOffset() override;
  BB_MARK_STYLE_E BB_QueryStyle() override;
  int BB_InitialHandleBBMark() override;
  bool BBMDisturbBlankCheck() override;
  int GetNumBlocksPreProg() override;
  u32 GetPreProgBlock(u32 index, u32 phys[4]) override;
  int QueryExpOnChipECCState(int block) override;
  bool HasSpecialBBmark() override;
  u16* GetSpecialBBmark() override;
  int GetBlocksToMarkBad(int count[4], u32* list[4], u8* mark_page, int* pages) override;
  void CleanUpGetBlocksToMarkBad(int count[4], u32* list[4]) override;
  void NewDevicesNotify() override;
  int ReportBadBlock(u16 dut_mask, u32 block) override;
  int ReportBackBadBlock(u8* info) override;
  void PostBadBlockInfo() override;
  bool BadBlocksReadNotify() override;

  int BB_MarkGetNumPages(int block) override;
  int BB_MarkQueryPage(int index, int block, int& page, u16* expect, u16* mask) override;
  u16 BB_MarkAnalyzePageResult(int index, int block, u16* result) override;
  int BB_TableGetNumPages() override;
  int BB_TableQueryPage(int index, int& block, int& page) override;
  bool BB_TableAnalyzeResult(int index, u16* data[4]) override;
  bool BB_GetBadBlockInfo(u8* info) override;

 private:
  BB_MARK_STYLE_E style_;
  std::vector<u8> found_;          // per block, the DUTs the scheme's own pass found bad
  u8 table_seen_ = 0;              // DUTs whose table page was valid
  std::vector<u16> special_;
  std::vector<u32> lists_[4];
};

}  // namespace jobtest
