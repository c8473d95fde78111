// Image data that a scheme leaves out on some DUTs must not vanish without a failure.
//
// A scheme whose map gives a logical block no block on a DUT (a window that slid past a bad block
// took the block the identity map wanted, a walk that ran past its partition's end) still has the
// image's pages for that block. While the host programs, every page left out that way and holding
// data (not all 0xFF) fails the DUT: DutFailReport(PROGRAM, 1 << d, block << 12 | page, 0). Each
// DUT is reported once per power-up (Reset at BadBlocksReadNotify); erased pages and other steps
// (verify, blank check, read) report nothing.
#pragma once
#include "platform/ProgAPI.h"
#include "platform/types.h"

namespace bbm {

class LeftOutDataGuard {
 public:
  // Forgets the DUTs already failed (at each power-up).
  void Reset() { m_reported = 0; }

  // The image page of block/page (bytes long, null = no image page) is left out on the DUTs of
  // dut_mask. During Program, when the page holds data, fails each active DUT of dut_mask not yet
  // failed. Returns the DUTs failed by this call.
  u16 Check(FlashProgAPI* api, u32 block, u32 page, const u8* image, u32 bytes, u16 dut_mask);

  // DUTs failed since the last Reset.
  u16 Reported() const { return m_reported; }

  // True while the host's running step programs the devices.
  static bool Programming(FlashProgAPI* api);
  // True when bytes bytes at data are all 0xFF.
  static bool Erased(const u8* data, u32 bytes);

 private:
  u16 m_reported = 0;
};

}  // namespace bbm
