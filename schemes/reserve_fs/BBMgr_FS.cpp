#include "schemes/reserve_fs/BBMgr_FS.h"

#include <cstdio>
#include <cstring>

#include "bbm/BadList.h"
#include "bbm/ByteOrder.h"
#include "include/AlgorithmTypes.h"
#include "platform/debug.h"

namespace {
const char kFile[] = "BBMgr_FS";
constexpr u32 kPairBytes = 4;
}  // namespace

BBMgrFS::BBMgrFS(const BB_SCHEME_PARAMS& params) : BadBlockMgr(params) {}

BBMgrFS::~BBMgrFS() {
  dbgprintf("BBMgrFS: dtor\n");
  m_pFSMap.Release();
  m_pFSMapPage0.Release();
}

// ---------------------------------------------------------------- set-up

void BBMgrFS::Initialize() {
  m_prog_api_p->EvtLogPost("No image page get.\n");
  // The map page holds a pair for every listed block: the list (and with it the reserve) is
  // cut to what fits behind the first 8 bytes.
  const u32 fit = m_page_sz_bytes > kMapStart ? (m_page_sz_bytes - kMapStart) / kPairBytes : 0;
  if (m_blk_bad_max > fit) m_blk_bad_max = fit;
  m_usRBABlkAmount = m_blk_bad_max;
  BadBlockMgr::Initialize();

  m_dwFSMapSize = m_page_sz_bytes;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    if (m_pFSMap.At(d).Empty())
      m_pFSMap.At(d).AllocateOrRaise(m_prog_api_p, m_dwFSMapSize, "Allocation of FS map Failed.",
                                     kFile, __LINE__, 0xFF, ALG_ERR_GENERAL);
    if (m_pFSMapPage0.At(d).Empty())
      m_pFSMapPage0.At(d).AllocateOrRaise(m_prog_api_p, m_dwFSMapSize,
                                          "Allocation of FS map page 0 Failed.", kFile, __LINE__,
                                          0xFF, ALG_ERR_GENERAL);
  }
  // Block 0 holds the map: always required good.
  m_needed_good_blk_start = 0;
  m_needed_good_blk_size = 1;
  for (u32 d = 0; d < kMaxSockets; ++d) m_bad_blk_cnt[d] = 0;

  // A reserve as large as the device leaves no user block (the start would wrap).
  m_usRBAStartNo = m_usRBABlkAmount < m_dev_blocks ? m_dev_blocks - m_usRBABlkAmount : 0;
  char text[96];
  std::snprintf(text, sizeof text, "m_usRBAStartNo=%d, m_usRBABlkAmount=%d",
                static_cast<int>(m_usRBAStartNo), static_cast<int>(m_usRBABlkAmount));
  m_prog_api_p->EvtLogPost(text);
  m_prog_api_p->EvtLogPost("m_usUBAStartNo=0");

  const char* fault = nullptr;
  if (m_img_blocks > m_dev_blocks) fault = "Image blks exceed device blks";
  else if (m_dev_blocks == 0) fault = "UBA area exceeds device size.";
  else if (m_usRBAStartNo == 0) fault = "UBA start block is in RBA area.";
  if (fault != nullptr) ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, fault);

  const u64 max_user =
      static_cast<u64>(m_page_sz_bytes) * (m_dev_blocks - m_usRBABlkAmount) * m_pages_per_blk;
  std::snprintf(text, sizeof text, "Max user data size = %llu bytes",
                static_cast<unsigned long long>(max_user));
  m_prog_api_p->EvtLogPost(text);
  UserDataSizeCheck(max_user > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(max_user));
}

u32 BBMgrFS::NumBlocksProgGet() {
  const u32 user = m_dev_blocks - m_usRBABlkAmount;
  return m_img_blocks < user ? m_img_blocks : user;
}

// ---------------------------------------------------------------- map pages

bool BBMgrFS::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  return BMPBufferGenerate();
}

bool BBMgrFS::BMPBufferGenerate() {
  bool stop = false;
  // A number is one bus word on a 16-bit bus: high byte first unless the host swaps.
  const bool big_endian =
      bbm::bytes::PairSwapApplies(bbm::bytes::PairSwap::On16BitUnlessHost, m_dev_word_size,
                                  m_prog_api_p);
  for (u32 d = 0; d < kMaxSockets; ++d) {
    BadBlkTable* list = m_bad_blk_table[d];
    const u32 n = m_bad_blk_cnt[d];
    const bbm::BadList listed(list, n);
    if (listed.Has(0)) {
      // Counted from 1 here, and reported with data 0.
      if (bbm::FailSocketF(m_prog_api_p, d, 0, 0, "Block 0 for map table is bad on DUT%d.",
                           static_cast<int>(d + 1)))
        stop = true;
    }
    // Entry k takes the (k + 1)-th good block from the reserve's start up.
    for (u32 k = 0; k < n; ++k)
      list[k].dwReDirectBlk = static_cast<u32>(listed.SkipFrom(m_usRBAStartNo, k));

    u8* map = m_pFSMap[d];
    std::memset(map + kMapStart, 0xFF, m_dwFSMapSize - kMapStart);
    u8* p = map + kMapStart;
    for (u32 k = 0; k < n; ++k, p += kPairBytes) {
      bbm::bytes::PutField(p, list[k].dwBadBlk & 0xFFFF, 2, big_endian);
      bbm::bytes::PutField(p + 2, list[k].dwReDirectBlk & 0xFFFF, 2, big_endian);
    }
  }
  return stop;
}

// ---------------------------------------------------------------- translation and page data

void BBMgrFS::BlockNumTranslate(u32 block, u32 phys[4]) {
  for (u32 d = 0; d < kMaxSockets; ++d) {
    phys[d] = bbm::BadList::Of(*this, d).Redirected(block);
  }
}

void BBMgrFS::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                          ImagePageInfo& window) {
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  if (block != 0 || page != 0) return;
  const u8* image = data[0];
  mode = DATA_MODE_PER_DUT;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    u8* out = m_pFSMapPage0[d];
    std::memcpy(out, image, kMapStart);
    std::memcpy(out + kMapStart, m_pFSMap[d] + kMapStart, m_dwFSMapSize - kMapStart);
    data[d] = out;
  }
}

BB_SCHEME_REGISTER(0xB, "File System style", "BBMgr_FS", &BadBlockMgr::New<BBMgrFS>);
