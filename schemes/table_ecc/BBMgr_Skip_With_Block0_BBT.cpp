// "Skip With Block0 BBT" (0x133): logical block 0 on block 0, logical block b >= 1 skip-mapped
// from block 5 on (blocks 1-4 get no image data; a socket with all four bad fails). The first
// pages of block 0 carry the socket's table of one byte per device block (0xA5 bad, 0xFF good)
// inside the image's own page layout:
//   0-11                      header
//   12 + 525i .. + 511        data of chunk i (i < C = main bytes / 512)
//   12 + 525i + 512 .. + 524  BCH parity of chunk i (m = 13, t = 8, LSB-first); chunk 0's covers
//                             page bytes 0-523, the others their 512 data bytes
// The chunks' data, page after page, form one stream: bytes 24-27 of page 0's stream the count
// of listed bad blocks (little-endian), from byte 28 on the table; every other byte is the
// image's.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "bbm/BBMgr_Skip.h"
#include "bbm/BadList.h"
#include "bbm/ByteOrder.h"
#include "bbm/HostServices.h"
#include "ecc/BCHEncoder.h"
#include "platform/debug.h"

namespace {

constexpr const char* kFile = "BBMgr_Skip_With_Block0_BBT";

constexpr u32 kHeaderBytes = 12;
constexpr u32 kChunkData = 512;
constexpr u32 kChunkParity = 13;
constexpr u32 kChunkBytes = kChunkData + kChunkParity;
constexpr u32 kCountAt = 24;  // stream bytes of the count
constexpr u32 kTableAt = 28;  // stream byte of table entry 0
constexpr u8 kBad = 0xA5;
constexpr u8 kGood = 0xFF;
constexpr u32 kFirstSkipped = 1;  // blocks 1-4 carry no image data
constexpr u32 kSkippedBlocks = 4;
constexpr u32 kDataStart = kFirstSkipped + kSkippedBlocks;
constexpr u32 kTableExtra = 16;
constexpr u32 kPagesExtra = 100;

const ecc::BCHEncoder& ChunkCode() {
  static const ecc::BCHEncoder code(0x201B, 8, ecc::BitOrder::LsbFirst);
  return code;
}

class BBMgr_Skip_With_Block0_BBT : public BBMgr_Skip {
 public:
  using BBMgr_Skip::BBMgr_Skip;
  ~BBMgr_Skip_With_Block0_BBT() override {
    m_pBBTable.Release();
    m_pBlock0Pages.Release();
    dbgprintf("BBMgr_Skip: dtor\n");
  }

  void Initialize() override {
    const u32 chunks = m_mainarea_sz_bytes / kChunkData;
    m_BBTPages = TablePages();
    // Every chunk with its parity has to fit the page, and the whole table block 0.
    if (chunks == 0 || m_mainarea_sz_bytes % kChunkData != 0 ||
        kHeaderBytes + u64{kChunkBytes} * chunks > m_page_total_bytes ||
        m_BBTPages > m_pages_per_blk)
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
                 "Block 0 table pages need 12 + 525 bytes per 512 main bytes.");
    BadBlockMgr::Initialize();
    m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, 0, true);
    m_prog_api_p->BlockFlagsCommit();
    dbgprintf("m_BBTPages = %d\n", static_cast<int>(m_BBTPages));
    for (u32 d = 0; d < kMaxSockets; ++d) {
      if (m_pBBTable[d] == nullptr) {
        m_pBBTable.At(d).AllocateOrRaise(m_prog_api_p, m_dev_blocks + kTableExtra,
                                         "Cannot allocate the block 0 tables", kFile, __LINE__);
        std::memset(m_pBBTable[d], kGood, m_dev_blocks);
      }
      if (m_pBlock0Pages[d] == nullptr)
        m_pBlock0Pages.At(d).AllocateOrRaise(
            m_prog_api_p, m_page_total_bytes * m_BBTPages + kPagesExtra,
            "Cannot allocate the block 0 table pages", kFile, __LINE__, 0xFF);
    }
    m_bGenECC = 1;
    dbgprintf("Alg Build date %s %s\n", __DATE__, __TIME__);
  }

  using BBMgr_Skip::BlockNumTranslate;
  void BlockNumTranslate(u32 logical, u32 phys[4]) override {
    if (logical == 0) {
      BlockNumTranslate(0, phys, 0);
      return;
    }
    BlockNumTranslate(logical + kSkippedBlocks, phys, kDataStart);
    if (logical == 1)
      dbgprintf("Logic 1 => 0x%X, 0x%X, 0x%X, 0x%X\n", phys[0], phys[1], phys[2], phys[3]);
  }

  bool BadBlocksReadNotify() override {
    bool stop = BadBlockMgr::BadBlocksReadNotify();
    u8 mask = 0;
    for (u32 d = 0; d < kMaxSockets; ++d) {
      const bbm::BadList list = bbm::BadList::Of(*this, d);
      if (list.CountIn(kFirstSkipped, kDataStart) == kSkippedBlocks) mask |= 1u << d;
    }
    if (mask != 0 && m_prog_api_p->DutFailReport(AlgorithmTypes::READ, mask, 0, 1) == 0)
      stop = true;
    for (u32 d = 0; d < kMaxSockets; ++d) {
      u8* table = m_pBBTable[d];
      std::memset(table, kGood, m_dev_blocks);
      for (const auto& e : bbm::BadList::Of(*this, d))
        if (e.dwBadBlk < m_dev_blocks) table[e.dwBadBlk] = kBad;
    }
    return stop;
  }

  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override {
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    mode = DATA_MODE_COMMON;
    if (block != 0 || page >= m_BBTPages) return;
    std::unique_ptr<u8[]> stream(new (std::nothrow) u8[m_page_total_bytes]);
    if (!stream) ErrorRaise(ALG_ERR_DATA, __LINE__, kFile, "no enough memory for buff");
    const u8* image = data[0];
    mode = DATA_MODE_PER_DUT;
    for (u32 d = 0; d < kMaxSockets; ++d) {
      u8* p = m_pBlock0Pages[d] + page * m_page_total_bytes;
      std::memcpy(p, image, m_page_total_bytes);
      Gather(p, stream.get());
      PutTable(d, page, stream.get());
      Scatter(stream.get(), p);
      if (m_bGenECC != 0) GenECC4WholePage(p);
      data[d] = p;
    }
  }

 private:
  u32 Chunks() const { return m_mainarea_sz_bytes / kChunkData; }

  // Streams of m_mainarea_sz_bytes bytes that the count and the table need.
  u32 TablePages() const {
    const u64 stream = m_mainarea_sz_bytes;
    if (stream <= kTableAt) return 0xFFFFFFFFu;
    const u64 bytes = kTableAt + u64{m_dev_blocks};
    return static_cast<u32>(std::min<u64>((bytes + stream - 1) / stream, 0xFFFFFFFFu));
  }

  void Gather(const u8* page, u8* stream) const {
    for (u32 i = 0; i < Chunks(); ++i)
      std::memcpy(stream + kChunkData * i, page + kHeaderBytes + kChunkBytes * i, kChunkData);
  }
  void Scatter(const u8* stream, u8* page) const {
    for (u32 i = 0; i < Chunks(); ++i)
      std::memcpy(page + kHeaderBytes + kChunkBytes * i, stream + kChunkData * i, kChunkData);
  }

  // The count and the table bytes that fall into page `page`'s stream.
  void PutTable(u32 d, u32 page, u8* stream) const {
    const u32 main = m_mainarea_sz_bytes;
    const u8* table = m_pBBTable[d];
    if (page == 0) {
      bbm::bytes::PutLe32(stream + kCountAt, m_bad_blk_cnt[d]);
      std::memcpy(stream + kTableAt, table, std::min(main - kTableAt, m_dev_blocks));
      return;
    }
    const u64 first = u64{page} * main - kTableAt;
    const u64 n = std::min<u64>(main, u64{m_dev_blocks} - first);
    std::memcpy(stream, table + first, n);
  }

  void GenECC4WholePage(u8* page) const {
    ChunkCode().Encode(page, kHeaderBytes + kChunkData, page + kHeaderBytes + kChunkData);
    for (u32 i = 1; i < Chunks(); ++i) {
      u8* chunk = page + kHeaderBytes + kChunkBytes * i;
      ChunkCode().Encode(chunk, kChunkData, chunk + kChunkData);
    }
  }

  bbm::HostArrays<u8> m_pBBTable;
  bbm::HostArrays<u8> m_pBlock0Pages;
  u32 m_BBTPages = 0;
  u8 m_bGenECC = 0;
};

}  // namespace

BB_SCHEME_REGISTER(0x133, "Skip With Block0 BBT", kFile,
                   &BadBlockMgr::New<BBMgr_Skip_With_Block0_BBT>);
