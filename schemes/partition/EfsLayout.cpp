#include "schemes/partition/EfsLayout.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "bbm/BadList.h"
#include "bbm/LeftOutData.h"
#include "include/AlgorithmTypes.h"

EfsLayout::EfsLayout(BadBlockMgr& mgr, const char* file, Gap gap)
    : m_mgr(mgr), m_file(file), m_gap(gap) {}

EfsLayout::~EfsLayout() { Release(); }

void EfsLayout::Refuse(u16 line, const char* text) const {
  BadBlockMgr::ErrorRaiseOn(m_mgr.m_prog_api_p, ALG_ERR_GENERAL, line, m_file, text);
}

void EfsLayout::Initialize() {
  FlashProgAPI* api = m_mgr.m_prog_api_p;
  api->SFValueGet(m_DeviceFSStartName, &m_DeviceFSStart);
  api->SFValueGet(m_ImageFSStartName, &m_ImageFSStart);
  api->SFValueGet(m_BootCodeSizeName, &m_BootCodeSize);
  if (m_ImageFSStart > m_DeviceFSStart)
    Refuse(__LINE__, "Device FS start is less than the Image FS start.");
  // The maps hold one entry per device block: the code area and the gap must fit in them, and
  // the padding must not wrap.
  if (m_BootCodeSize > m_mgr.m_dev_blocks)
    Refuse(__LINE__, "Boot/Code partition size is beyond the device.");
  if (m_ImageFSStart > m_mgr.m_dev_blocks) Refuse(__LINE__, "Image FS start is beyond the device.");
  if (m_DeviceFSStart < m_BootCodeSize)
    Refuse(__LINE__, "Device FS start is less than the Boot/Code partition size.");
  m_FSPadding = m_DeviceFSStart - m_BootCodeSize;

  for (u32 d = 0; d < BadBlockMgr::kMaxSockets; ++d)
    if (m_dwBlockMap.At(d).Empty())
      m_dwBlockMap.At(d).AllocateOrRaise(
          api, m_mgr.m_dev_blocks, "Cannot allocate the EFS block map", m_file, __LINE__, kNoBlock);

  for (u32 b = m_BootCodeSize; b < m_ImageFSStart; ++b)
    api->BlockFlagSet(BLKFLAG_PROGRAM, b, false);
  // Hosts that apply selection flags only at a commit would otherwise program the gap.
  api->BlockFlagsCommit();
}

u32 EfsLayout::ListedUpToFSStart(u32 d) const {
  return bbm::BadList::Of(m_mgr, d).CountAtMost(m_DeviceFSStart);
}

u32 EfsLayout::Listed(u32 d) const { return bbm::BadList::Of(m_mgr, d).Count(); }

bool EfsLayout::FSStartListed(u32 d) const {
  return bbm::BadList::Of(m_mgr, d).Has(m_DeviceFSStart);
}

bool EfsLayout::PaddingTooSmall(u32 d, char* text, std::size_t size) const {
  if (ListedUpToFSStart(d) <= m_FSPadding) return false;
  std::snprintf(text, size,
                "There are too many bad blocks before the FS start on the device need:%u blocks of "
                "padding on DUT%u \n",
                m_FSPadding, BadBlockMgr::SocketNumChange(d + 1));
  return true;
}

bool EfsLayout::FailDut(u32 d, const char* text) const {
  return bbm::FailSocket(m_mgr.m_prog_api_p, d, text);
}

void EfsLayout::MapBlocks() {
  m_left_out.Reset();
  const u32 blocks = m_mgr.m_dev_blocks;
  for (u32 d = 0; d < BadBlockMgr::kMaxSockets; ++d) {
    bbm::HostArray<u32>& map = m_dwBlockMap.At(d);
    if (map.Empty()) continue;
    map.Fill(kNoBlock);
    const bbm::BadList list = bbm::BadList::Of(m_mgr, d);
    const u32 n = list.Count();
    const auto bad = [&](u32 i) { return u64{list.table[i].dwBadBlk}; };
    // A block at or past the device's end is no block.
    const auto place = [&](u32 k, u64 phys) {
      if (phys < blocks) map[k] = static_cast<u32>(phys);
    };

    u32 i = 0;
    u64 phys = 0;
    u32 k = 0;
    // Code area: a run of bad blocks is skipped as a whole.
    for (; k < m_BootCodeSize; ++k, ++phys) {
      while (i < n && bad(i) == phys) ++i, ++phys;
      place(k, phys);
    }
    // Gap.
    for (; k < m_ImageFSStart; ++k) {
      if (m_gap == Gap::Unmapped) continue;
      // A listed block at or past the EFS start stays for the EFS area.
      while (i < n && bad(i) == phys) {
        if (phys < m_DeviceFSStart) ++i;
        ++phys;
      }
      if (phys >= m_DeviceFSStart) {
        m_mgr.m_prog_api_p->BlockFlagSet(BLKFLAG_ERASE, k, false);
      } else {
        place(k, phys);
      }
      ++phys;
    }
    // EFS area; listed blocks below its start that the code area left are passed over.
    phys = m_DeviceFSStart;
    for (; k < m_mgr.NumBlocksProgGet(); ++k, ++phys) {
      while (i < n && bad(i) < phys) ++i;
      while (i < n && bad(i) == phys) ++i, ++phys;
      place(k, phys);
    }
  }
}

void EfsLayout::GuardPage(u32 block, u32 page, BadBlockMgr::DATA_MODE_E mode, u8* data[4]) {
  if (mode != BadBlockMgr::DATA_MODE_COMMON || data[0] == nullptr || InGap(block)) return;
  u16 lost = 0;
  for (u32 d = 0; d < BadBlockMgr::kMaxSockets; ++d)
    if (block >= m_dwBlockMap.At(d).Size() || m_dwBlockMap[d][block] == kNoBlock)
      lost = static_cast<u16>(lost | 1u << d);
  if (lost == 0) return;
  const u16 failed =
      m_left_out.Check(m_mgr.m_prog_api_p, block, page, data[0],
                       m_mgr.NumWordsProgPerPageGet(block, page) * m_mgr.m_dev_word_size, lost);
  for (u32 d = 0; d < BadBlockMgr::kMaxSockets; ++d) {
    if ((failed & (1u << d)) == 0) continue;
    char text[120];
    std::snprintf(text, sizeof text,
                  "The image runs past the end of the device at logical block %u on DUT%u \n",
                  block, BadBlockMgr::SocketNumChange(d + 1));
    m_mgr.m_prog_api_p->EvtLogPost(text);
  }
}

void EfsLayout::BlockNumTranslate(u32 logical, u32 phys[4]) const {
  for (u32 d = 0; d < BadBlockMgr::kMaxSockets; ++d) {
    const bbm::HostArray<u32>& map = m_dwBlockMap.At(d);
    if (logical >= map.Size()) {
      phys[d] = kNoBlock;
      continue;
    }
    phys[d] = map[logical];
    // A gap block without a block takes the gap's last entry (itself without one).
    if (phys[d] == kNoBlock && InGap(logical)) phys[d] = map[m_ImageFSStart - 1];
  }
}
