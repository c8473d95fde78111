// "Skip SNS" (0x10D): the image skips bad blocks from block 0. Up to eight serial-number areas
// of at most one page each ("SNS Partition N Start" / "Size", in bus words) may be changed per
// job after the image was made: every non-blank page of an area gets its ECC areas rebuilt before
// it goes out. A page is sectors of 1024 data bytes each followed by a 32-byte ECC area (0xFF in
// bytes 0-8 and 30-31, the m 14, t 12 BCH parity of the data and bytes 0-8 in bytes 9-29).
#pragma once
#include <array>

#include "bbm/BBMgr_Skip.h"
#include "bbm/HostServices.h"

class BBMgr_Skip_SNS : public BBMgr_Skip {
 public:
  static constexpr u32 kAreas = 8;
  static constexpr u32 kSectorData = 1024;
  static constexpr u32 kSectorBytes = 1056;  // data and ECC area
  static constexpr u32 kEccBytes = 32;
  static constexpr u32 kUnused = 0xFFFFFFFFu;

  // One serial-number area in logical blocks and pages; all kUnused when not used.
  struct SnUpdateInfo {
    u32 Start = kUnused, Size = kUnused;
    u32 StartBlock = kUnused, EndBlock = kUnused, StartPage = kUnused, EndPage = kUnused;
    bool Holds(u32 block, u32 page) const;
  };

  explicit BBMgr_Skip_SNS(const BB_SCHEME_PARAMS &p) : BBMgr_Skip(p) {}
  ~BBMgr_Skip_SNS() override;

  void Initialize() override;
  void PageDataGet(u32 block, u32 page, DATA_MODE_E &mode, u8 *data[4],
                   ImagePageInfo &window) override;

  const SnUpdateInfo &Area(u32 i) const { return m_SnUpdateinfo[i]; }
  // The area of Start and Size (bus words) on pages of page_words words, pages_per_block pages.
  static SnUpdateInfo AreaOf(u32 start, u32 size, u32 page_words, u32 pages_per_block);
  // Rebuilds the ECC area of each sector of a page of main_bytes main-area bytes.
  static void SetSpareAreaValues(u8 *page, u32 main_bytes);

 private:
  std::array<SnUpdateInfo, kAreas> m_SnUpdateinfo{};
  bbm::HostArray<u8> m_page_buf;
  bbm::HostArray<u8> m_blank_page;
};
