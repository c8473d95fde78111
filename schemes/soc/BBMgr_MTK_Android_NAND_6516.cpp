#include "schemes/soc/BBMgr_MTK_Android_NAND_6516.h"

#include <algorithm>
#include <cstring>

#include "bbm/BadList.h"
#include "bbm/ByteOrder.h"
#include "platform/debug.h"

namespace {
const char kFile[] = "BBMgr_MTK_Android_NAND_6516";
constexpr u32 kMarkPosDefault = 0x0FFFFFFF;  // stands for position 24 (spare byte 48)
}  // namespace

const char BBMgr_MTK6516::MARK[kMarkBytes] = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";

BBMgr_MTK6516::BBMgr_MTK6516(const BB_SCHEME_PARAMS& params) : BBMgr_Skip(params) {}

BBMgr_MTK6516::~BBMgr_MTK6516() {
  m_pListPage.Release();
  dbgprintf("BBMgr_MTK6516: dtor\n");
}

u32 BBMgr_MTK6516::NumBlocksProgGet() {
  return std::min(m_img_blocks, m_dev_blocks - m_blk_bad_max) + 1;
}

void BBMgr_MTK6516::Initialize() {
  BadBlockMgr::Initialize();
  u32 pos = kMarkPosDefault;
  m_prog_api_p->SFValueGet("BB: mark position", &pos);
  m_dwMarkPos = pos == kMarkPosDefault ? 24 : pos;
  // The 0x00 mark must land inside the spare area.
  if (u64{m_dwMarkPos} * 2 >= m_spare_sz_bytes)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "BB: mark position lies outside the spare area.");
  for (u32 d = 0; d < 4; ++d)
    if (m_pListPage.At(d).Empty())
      m_pListPage.At(d).AllocateOrRaise(m_prog_api_p, m_page_sz_bytes,
                                        "Cannot allocate the bad-block list page", kFile, __LINE__);
  m_marker_page.assign(m_page_sz_bytes, 0xFF);
  m_usMarkerBlock = NumBlocksProgGet() - 1;
  m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, m_usMarkerBlock, true);
  m_prog_api_p->BlockFlagsCommit();
  dbgprintf("BBMgr_MTK6516::Initialize\n");
}

bool BBMgr_MTK6516::BadBlocksReadNotify() {
  m_bSetBBTable = false;
  // DUTs the base check fails are not failed twice.
  u8 base_fails = 0;
  bool stop = BadBlocksCheck(true, &base_fails);
  dbgprintf("MARK = %s\n", MARK);
  // The marker block must be a good block of its own: a bad last block, or image data that the
  // skip walk carries onto it, fails the socket.
  const u32 last = m_dev_blocks - 1;
  for (u32 d = 0; d < 4; ++d) {
    if (base_fails & (1u << d)) continue;
    const bbm::BadList list = bbm::BadList::Of(*this, d);
    const int socket = static_cast<int>(SocketNumChange(d + 1));
    if (list.Has(last)) {
      if (bbm::FailSocketF(m_prog_api_p, d, 0, 1, "Marker block %d is bad on Skt%d",
                           static_cast<int>(last), socket))
        stop = true;
    } else if (m_usMarkerBlock > 0 && list.SkipWalk(0, m_usMarkerBlock - 1) >= last) {
      if (bbm::FailSocketF(m_prog_api_p, d, 0, 1, "Image data reach the marker block %d on Skt%d",
                           static_cast<int>(last), socket))
        stop = true;
    }
  }
  m_bSetBBTable = true;
  dbgprintf("m_bSetBBTable = %d\n", 1);
  return stop;
}

void BBMgr_MTK6516::BlockNumTranslate(u32 logical, u32 phys[4], u32 start) {
  if (logical == m_usMarkerBlock) {
    for (u32 d = 0; d < 4; ++d) phys[d] = m_dev_blocks - 1;
    return;
  }
  SkipTranslate(logical, phys, start, 0xF, kFile, __LINE__);
}

void BBMgr_MTK6516::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                ImagePageInfo& window) {
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  mode = DATA_MODE_COMMON;
  if (block != m_usMarkerBlock) return;
  const u32 p = m_pages_per_blk;
  // The marker block's pages are built in the scheme's own buffers; the host's image window
  // stays as it is.
  if (page == p - 1) {
    if (!m_bSetBBTable) return;
    mode = DATA_MODE_PER_DUT;
    const u32 room = m_page_sz_bytes / 4;
    for (u32 d = 0; d < 4; ++d) {
      u8* buf = m_pListPage[d];
      std::memset(buf, 0, m_page_sz_bytes);
      const bbm::BadList list = bbm::BadList::Of(*this, d);
      u32 i = 0;
      for (const auto& e : list) {
        if (i == room) break;
        bbm::bytes::PutBe32(buf + 4 * i++, e.dwBadBlk);
      }
      data[d] = buf;
    }
    return;
  }
  u8* buf = m_marker_page.data();
  std::memset(buf, 0xFF, m_page_sz_bytes);
  if (page == 0 || page == 1 || page == p - 4 || page == p - 2) {
    std::memcpy(buf, MARK, kMarkBytes);
    buf[m_mainarea_sz_bytes + 2 * m_dwMarkPos] = 0x00;
    // x16: bytes 0-41 pair-swapped (the text, its 0x00 and the byte after it).
    if (m_dev_word_size == 2) bbm::bytes::SwapPairs(buf, kMarkBytes + 1);
  }
  for (u32 d = 0; d < 4; ++d) data[d] = buf;
}

BB_SCHEME_REGISTER(0xEE, "MTK Android Nand Writer 6516", "BBMgr_MTK_Android_NAND_6516",
                   &BadBlockMgr::New<BBMgr_MTK6516>);
