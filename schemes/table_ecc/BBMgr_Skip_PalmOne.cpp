// "Skip PalmOne" (0x27): the image skip-mapped from block 0 over the whole device; page 15 of
// block 0 is replaced on each socket by the list of its bad blocks (32-bit little-endian words):
//   0 .. 3    CE FA AD BA (0xBAADFACE)
//   4 .. 7    n, the socket's listed bad blocks; then the n blocks in ascending order
//   then      AF DE FE CA (0xCAFEDEAF); the rest of the main area 0xFF
// with crc32_mpeg2_augmented of the main area, little-endian, at spare byte 1 (2048-byte pages)
// or 0 (other pages); the rest of the spare area 0xFF. More than two bad blocks among blocks
// 0-3 fail the socket.
#include <cstring>

#include "bbm/ByteOrder.h"
#include "bbm/HostServices.h"
#include "bbm/SkipCommon.h"
#include "ecc/crc.h"
#include "include/AlgorithmTypes.h"
#include "platform/debug.h"

namespace {

const char kFile[] = "BBMgr_Skip_PalmOne";
constexpr u32 kListPage = 15;
constexpr u32 kListHead = 0xBAADFACE;
constexpr u32 kListTail = 0xCAFEDEAF;
constexpr u32 kCountAt = 4;
constexpr u32 kEntriesAt = 8;
constexpr u32 kLargeMain = 2048;
constexpr u32 kEarlyBlocks = 4;
constexpr u32 kEarlyBadAllowed = 2;

class BBMgr_Skip_PalmOne : public SkipSchemeBase {
 public:
  explicit BBMgr_Skip_PalmOne(const BB_SCHEME_PARAMS& params) : SkipSchemeBase(params, kFile) {
    // The scan asks for the mark offset before Initialize.
    m_bb_mark_offset = m_mainarea_sz_bytes == kLargeMain ? 0 : 5;
  }
  ~BBMgr_Skip_PalmOne() override {
    dbgprintf("BBMgr_Skip_PalmOne: dtor\n");
    m_pBBList.Release();
    m_pListPage.Release();
  }

  void Initialize() override {
    // Page 15 of block 0 has to exist.
    if (m_pages_per_blk <= kListPage)
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Blocks of at least 16 pages needed.");
    // Every listed block, the count and both magic words fit the main area.
    const u32 room = (m_mainarea_sz_bytes - kEntriesAt - 4) / 4;
    if (m_blk_bad_max > room) m_blk_bad_max = room;
    for (u32 d = 0; d < kMaxSockets; ++d) {
      m_dwListCount[d] = 0;
      if (m_pListPage[d] == nullptr)
        m_pListPage.At(d).AllocateOrRaise(m_prog_api_p, m_page_sz_bytes,
                                          "No memory for the list pages.", kFile, __LINE__, 0xFF);
      if (m_pBBList[d] == nullptr)
        m_pBBList.At(d).AllocateOrRaise(m_prog_api_p, m_blk_bad_max + 1,
                                        "No memory for the bad-block lists.", kFile, __LINE__,
                                        0xFFFFFFFFu);
      m_pListPage.At(d).Fill(0xFF);
      m_pBBList.At(d).Fill(0xFFFFFFFFu);
    }
    BadBlockMgr::Initialize();
  }

  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override {
    if (block != 0 || page != kListPage) {
      BadBlockMgr::PageDataGet(block, page, mode, data, window);
      return;
    }
    mode = DATA_MODE_PER_DUT;
    for (u32 d = 0; d < kMaxSockets; ++d) {
      ComposeListPage(d);
      data[d] = m_pListPage[d];
    }
  }

  bool BadBlocksReadNotify() override {
    const bool stop = BadBlockMgr::BadBlocksReadNotify();
    MapBlocks();
    return stop;
  }

 private:
  void MapBlocks() {
    for (u32 d = 0; d < kMaxSockets; ++d) {
      const u32 size = m_pBBList.At(d).Size();
      const u32 n = m_bad_blk_cnt[d] < size ? m_bad_blk_cnt[d] : size;
      u32 early = 0;
      for (u32 j = 0; j < n; ++j) {
        const u32 b = m_bad_blk_table[d][j].dwBadBlk & 0xFFFFu;
        m_pBBList[d][j] = b;
        if (b < kEarlyBlocks && ++early > kEarlyBadAllowed)
          (void)bbm::FailSocketF(m_prog_api_p, d, 0, 1, "Too many early bad blocks on Skt%u",
                                 SocketNumChange(d + 1));
      }
      m_dwListCount[d] = n;
    }
  }

  void ComposeListPage(u32 d) {
    u8* p = m_pListPage[d];
    std::memset(p, 0xFF, m_page_sz_bytes);
    const u32 n = m_dwListCount[d];
    bbm::bytes::PutLe32(p, kListHead);
    bbm::bytes::PutLe32(p + kCountAt, n);
    for (u32 j = 0; j < n; ++j) bbm::bytes::PutLe32(p + kEntriesAt + 4 * j, m_pBBList[d][j]);
    bbm::bytes::PutLe32(p + kEntriesAt + 4 * n, kListTail);
    const u32 crc_at = m_mainarea_sz_bytes + (m_bb_mark_offset == 0 ? 1 : 0);
    bbm::bytes::PutLe32(p + crc_at, ecc::crc32_mpeg2_augmented(p, m_mainarea_sz_bytes));
  }

  bbm::HostArrays<u8> m_pListPage;
  bbm::HostArrays<u32> m_pBBList;
  u32 m_dwListCount[4] = {};
};

}  // namespace

BB_SCHEME_REGISTER(0x27, "Skip PalmOne", "BBMgr_Skip_PalmOne",
                   &BadBlockMgr::New<BBMgr_Skip_PalmOne>);
