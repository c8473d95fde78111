// The layout the Qualcomm EFS schemes share: a code area written from device block 0, a gap of
// logical blocks that is never programmed, and an EFS area that starts at a fixed device block.
// The device blocks between the end of the code area and the EFS start (the padding) take the
// code area's bad blocks; the EFS area moves up past its own.
//
//   logical 0 .. code - 1                  device blocks from 0, bad blocks skipped
//   logical code .. image FS start - 1     the gap: deselected (unmapped, or mapped onto the
//                                          padding and dropped once it reaches the EFS start)
//   logical from max(code, image FS start) device blocks from the device FS start, bad skipped
#pragma once
#include <cstddef>

#include "bbm/BadBlockMgr.h"
#include "bbm/HostServices.h"
#include "bbm/LeftOutData.h"
#include "platform/types.h"

class EfsLayout {
 public:
  // How the gap is mapped.
  enum class Gap {
    Unmapped,  // no block
    Padding,   // onto the padding after the code area; a block that would reach the EFS start
               // is dropped (no block, erase flag of its logical number cleared)
  };

  static constexpr u32 kNoBlock = 0xFFFFFFFFu;

  // file: the name the owner's error reports carry.
  EfsLayout(BadBlockMgr& mgr, const char* file, Gap gap);
  ~EfsLayout();
  EfsLayout(const EfsLayout&) = delete;
  EfsLayout& operator=(const EfsLayout&) = delete;

  // The parameters, their checks, the maps (taken once) and the gap's deselection.
  void Initialize();

  // Listed bad blocks of DUT d at or below the device FS start / anywhere.
  u32 ListedUpToFSStart(u32 d) const;
  u32 Listed(u32 d) const;
  bool FSStartListed(u32 d) const;
  // More listed bad blocks at or below the device FS start than the padding holds: writes the
  // line and answers true.
  bool PaddingTooSmall(u32 d, char* text, std::size_t size) const;
  // Posts text and fails DUT d; true when the host answered 0 (the job is to stop).
  bool FailDut(u32 d, const char* text) const;

  // BadBlocksReadNotify after the base checks: check(d, text, size) writes the line of the first
  // check that DUT d fails and answers true; that DUT is failed, the others are still checked.
  // The maps are built when no report asked to stop. True = stop.
  template <class Check>
  bool CheckAndMap(Check&& check) {
    bool stop = false;
    char text[160];
    for (u32 d = 0; d < BadBlockMgr::kMaxSockets; ++d)
      if (check(d, text, sizeof text) && FailDut(d, text)) stop = true;
    if (!stop) MapBlocks();
    return stop;
  }

  // Builds the four maps. A logical block that would land at or past the device's end gets no
  // block.
  void MapBlocks();
  // PageDataGet after the base: an image page holding data whose logical block (outside the gap)
  // has no block on a DUT fails that DUT while programming (once per power-up), with a line.
  void GuardPage(u32 block, u32 page, BadBlockMgr::DATA_MODE_E mode, u8* data[4]);
  void BlockNumTranslate(u32 logical, u32 phys[4]) const;
  void Release() { m_dwBlockMap.Release(); }

  u32 m_ImageFSStart = 1023;
  u32 m_DeviceFSStart = 1023;
  u32 m_FSPadding = 0;
  u32 m_BootCodeSize = 900;
  const char* m_DeviceFSStartName = "EFS: Device Start block";
  const char* m_ImageFSStartName = "EFS: Image Start block";
  const char* m_BootCodeSizeName = "EFS: Boot/Code Partition Size";
  bbm::HostArrays<u32> m_dwBlockMap;

 private:
  [[noreturn]] void Refuse(u16 line, const char* text) const;
  bool InGap(u32 logical) const { return logical >= m_BootCodeSize && logical < m_ImageFSStart; }

  BadBlockMgr& m_mgr;
  bbm::LeftOutDataGuard m_left_out;
  const char* m_file;
  Gap m_gap;
};
