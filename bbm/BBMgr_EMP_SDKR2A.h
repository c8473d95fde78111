// "EMP File System for SDKR2A": plain skip from block 0 for images of the EMP file system, whose
// block 0 (MBBS) and block 1 (IFBS) must be good on every device. Factory bad blocks are found
// through a three-position mark table: spare words 0, 1 and 5 all marked.
#pragma once
#include "bbm/SkipCommon.h"

class BBMgr_EMP_SDKR2A : public SkipSchemeBase {
 public:
  explicit BBMgr_EMP_SDKR2A(const BB_SCHEME_PARAMS& params);
  ~BBMgr_EMP_SDKR2A() override;

  // Base set-up, then the mark table (once).
  void Initialize() override;
  // The base checks, then a bad block 0 (MBBS) or 1 (IFBS) fails the DUT.
  bool BadBlocksReadNotify() override;
  bool HasSpecialBBmark() override { return true; }
  u16* GetSpecialBBmark() override { return m_bbmark_table.Get(); }

  // True when the spare bytes 11-22 hold the 3-byte Hamming code of each 512-byte sector of the
  // 2048-byte main area.
  bool CompareSpareValue(const u8* main, const u8* spare);
  // The 3-byte Hamming code of 512 bytes, SmartMedia order, complemented.
  static void LLCalculateECC512(const u8* data, u8* ecc);
  // Exchanges the two bytes of every 16-bit unit in place.
  void SwapBuff(u8* buf, u32 bytes);

  static constexpr u32 kTableEntries = 9;
  SpecialBBmarkTable m_bbmark_table;  // built at the first Initialize
};
