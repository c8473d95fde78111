// "Skip HCC EFFS" (0xA6): the image skip-mapped as by "Skip Bad Blocks"; the last page of block 0
// is replaced, per socket, by the file system's bad-block page:
//   0 .. 3        42 23 1A BB
//   4 .. 7        CRC (crc32_effs) of bytes 8 .. 2047, little-endian
//   8 .. 9        n, the socket's listed bad blocks; 10 + 2j: bad block j (16-bit little-endian)
//   2052 .. 2055  bit-index code (effs_bit_index_ecc) of bytes 0 .. 2047, little-endian
//   2056 .. 2059  53 74 98 78
// every other byte 0xFF. Laid out for 2048 main and at least 12 spare bytes.
#include <algorithm>
#include <cstring>

#include "bbm/BBMgr_Skip.h"
#include "bbm/ByteOrder.h"
#include "bbm/HostServices.h"
#include "ecc/crc.h"
#include "include/AlgorithmTypes.h"
#include "platform/debug.h"

namespace {

const char kFile[] = "BBMgr_Skip_HCC_EFFS";
constexpr u8 kMagic[4] = {0x42, 0x23, 0x1A, 0xBB};
constexpr u8 kSpareMagic[4] = {0x53, 0x74, 0x98, 0x78};
constexpr u32 kMainBytes = 2048;
constexpr u32 kCrcAt = 4;
constexpr u32 kCountAt = 8;
constexpr u32 kListAt = 10;
constexpr u32 kEccAt = kMainBytes + 4;
constexpr u32 kSpareMagicAt = kMainBytes + 8;
constexpr u32 kSpareNeeded = 12;
// Entries that fit between the count and the end of the main area.
constexpr u32 kListRoom = (kMainBytes - kListAt) / 2;

class BBMgr_Skip_HCC_EFFS : public BBMgr_Skip {
 public:
  explicit BBMgr_Skip_HCC_EFFS(const BB_SCHEME_PARAMS& params) : BBMgr_Skip(params) {}
  ~BBMgr_Skip_HCC_EFFS() override {
    dbgprintf("BBMgr_Skip_HCC_EFFS: dtor\n");
    m_pEFFSPage.Release();
  }

  void Initialize() override {
    if (m_mainarea_sz_bytes != kMainBytes || m_spare_sz_bytes < kSpareNeeded)
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
                 "HCC EFFS page needs 2048 main and 12 spare bytes per page.");
    if (m_dev_blocks > 0x10000u)
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Device blocks exceed 16-bit list entries.");
    // Every listed bad block has to fit the page's list.
    m_blk_bad_max = std::min(m_blk_bad_max, kListRoom);
    BadBlockMgr::Initialize();
    for (u32 d = 0; d < kMaxSockets; ++d)
      if (m_pEFFSPage[d] == nullptr)
        m_pEFFSPage.At(d).AllocateOrRaise(m_prog_api_p, m_page_sz_bytes,
                                          "No memory for the EFFS pages.", kFile, __LINE__, 0xFF);
  }

  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override {
    BBMgr_Skip::PageDataGet(block, page, mode, data, window);
    if (block != 0 || page != m_pages_per_blk - 1) return;
    mode = DATA_MODE_PER_DUT;
    for (u32 d = 0; d < kMaxSockets; ++d) data[d] = m_pEFFSPage[d];
  }

  bool BadBlocksReadNotify() override {
    const bool stop = BBMgr_Skip::BadBlocksReadNotify();
    for (u32 d = 0; d < kMaxSockets; ++d) BuildPage(d);
    return stop;
  }

 private:
  void BuildPage(u32 d) {
    u8* p = m_pEFFSPage[d];
    if (p == nullptr) return;
    std::memset(p, 0xFF, m_page_sz_bytes);
    std::memcpy(p, kMagic, 4);
    std::memcpy(p + kSpareMagicAt, kSpareMagic, 4);
    const u32 n = std::min(m_bad_blk_cnt[d], kListRoom);
    bbm::bytes::PutLe16(p + kCountAt, n);
    for (u32 j = 0; j < n; ++j)
      bbm::bytes::PutLe16(p + kListAt + 2 * j, m_bad_blk_table[d][j].dwBadBlk);
    bbm::bytes::PutLe32(p + kCrcAt, ecc::crc32_effs(p + kCountAt, kMainBytes - kCountAt));
    bbm::bytes::PutLe32(p + kEccAt, ecc::effs_bit_index_ecc(p, kMainBytes));
  }

  bbm::HostArrays<u8> m_pEFFSPage;
};

}  // namespace

BB_SCHEME_REGISTER(0xA6, "Skip HCC EFFS", "BBMgr_Skip_HCC_EFFS",
                   &BadBlockMgr::New<BBMgr_Skip_HCC_EFFS>);
