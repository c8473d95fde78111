#include "schemes/table_ecc/IceraHeaderCopies.h"

#include <cstdio>
#include <cstring>

#include "bbm/BadList.h"
#include "bbm/ByteOrder.h"
#include "host/LM_Phapi.h"
#include "platform/debug.h"

namespace {

constexpr const char* kHeaderCopies = "ICERA: Header Copies";
constexpr const char* kBootCodeBlocks = "ICERA: Boot Code Blocks";
constexpr const char* kBootCodeCopies = "ICERA: Boot Code Copies";
constexpr const char* kMaxBBInHeaderArea = "ICERA: Max BB in Header Area";

constexpr const char* SPNAMEs_FILESYSTEMPRTs_START_BLK[IceraHeaderCopies::kParts] = {
    "ICERA: Filesystem Start Block",
    "ICERA: Filesystem 2nd Partition Start Block",
    "ICERA: Filesystem 3rd Partition Start Block",
    "ICERA: Filesystem 4th Partition Start Block",
    "ICERA: Filesystem 5th Partition Start Block",
};
constexpr const char* SPNAMEs_FILESYSTEMPRTs_DATABLKs[IceraHeaderCopies::kParts] = {
    "ICERA: Filesystem 1st Partition Blocks", "ICERA: Filesystem 2nd Partition Blocks",
    "ICERA: Filesystem 3rd Partition Blocks", "ICERA: Filesystem 4th Partition Blocks",
    "ICERA: Filesystem 5th Partition Blocks",
};

// Header page fields.
constexpr u32 kChecksumAt = 0;
constexpr u32 kChecksummed = 4;  // bytes 4 .. 59
constexpr u32 kChecksumBytes = 56;
constexpr u32 kDevBlocksAt = 16;
constexpr u32 kCopyIndexAt = 20;
constexpr u32 kBootCopiesAt = 24;
constexpr u32 kBootCopyEntries = 4;
constexpr u32 kLastBootBlockAt = 56;
constexpr u32 kHeaderBytes = 60;

constexpr const char* kEccMismatch = "BB_TableAnalyzeResult ECC mismatch!\n";

}  // namespace

IceraHeaderCopies::IceraHeaderCopies(const BB_SCHEME_PARAMS& p, const Options& o)
    : BadBlockMgr(p), m_opt(o) {}

IceraHeaderCopies::~IceraHeaderCopies() { dbgprintf("%s: dtor\n", m_opt.class_name); }

bool IceraHeaderCopies::IsPartitionUsed(u32 i) const {
  return m_dwFSPartStartBlk[i] < ProgBlocks() && m_dwFSPartDataBlks[i] != 0;
}

int IceraHeaderCopies::FindFSPartition(u32 block) const {
  for (u32 i = 0; i < kParts; ++i)
    if (IsPartitionUsed(i) && m_dwFSPartStartBlk[i] <= block &&
        block < u64{m_dwFSPartStartBlk[i]} + m_dwFSPartDataBlks[i])
      return static_cast<int>(i);
  return -1;
}

u32 IceraHeaderCopies::CalculateChecksumI4(const u8* data, u32 length) {
  u32 sum = 0;
  for (u32 g = 0; g < length / 4; ++g) {
    const u8* b = data + 4 * g;
    sum += u32{b[1]} * 65536u + u32{b[0]} * 256u + b[2];
  }
  while ((sum >> 16) != 0) sum = (sum & 0xFFFFu) | (sum >> 16);
  return ~sum;
}

// ---------------------------------------------------------------- set-up

void IceraHeaderCopies::Initialize() {
  dbgprintf("%s::Initialize ()\n", m_opt.class_name);
  dbgprintf("m_mainarea_sz_bytes = #%d, m_spare_sz_bytes = #%d, m_page_sz_bytes = #%d\n",
            static_cast<int>(m_mainarea_sz_bytes), static_cast<int>(m_spare_sz_bytes),
            static_cast<int>(m_page_sz_bytes));
  BadBlockMgr::Initialize();
  ReadSettings();
  if (m_dwMaxBBallowedWithinHeaderArea >= m_dwNumHeaderCpy - 1)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, m_opt.file, "Too many BB allowed in header area!");
  ReadPartitions();
  SetReserves();
  const u64 boot_end = u64{m_dwNumHeaderCpy} + u64{m_dwBootCodeBlocks} * m_dwBootCodeCopies;
  if (m_dwImageFSStartBlock < boot_end)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, m_opt.file, "Filesystem start block error");
  m_dwBootAreaSpareBlks = static_cast<u32>(m_dwImageFSStartBlock - boot_end);

  // The page ECC's fields must lie inside the pages it protects.
  if (!icera::FieldsFit(m_opt.ecc, m_page_sz_bytes, m_mainarea_sz_bytes) ||
      m_mainarea_sz_bytes < kHeaderBytes)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, m_opt.file, "Page size not supported by the page ECC");
  for (u32 d = 0; d < kMaxSockets; ++d) {
    if (m_pHeaderPage.At(d).Empty())
      m_pHeaderPage.At(d).AllocateOrRaise(m_prog_api_p, m_page_sz_bytes, "m_pHeaderPage",
                                          m_opt.file, __LINE__, 0xFF);
    if (m_pBitmapPage.At(d).Empty())
      m_pBitmapPage.At(d).AllocateOrRaise(m_prog_api_p, m_page_sz_bytes, "m_pBitmapPage",
                                          m_opt.file, __LINE__, 0xFF);
    if (m_pOutPage.At(d).Empty())
      m_pOutPage.At(d).AllocateOrRaise(m_prog_api_p, m_page_sz_bytes, "m_pOutPage", m_opt.file,
                                       __LINE__, 0xFF);
  }
  SelectBlocks();
  for (u32& n : m_bad_blk_cnt) n = 0;

  if (m_img_blocks > m_dev_blocks)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, m_opt.file, "Image blks exceed device blks");
  if (m_dev_blocks == 0)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, m_opt.file, "UBA area exceeds device size.");
  // At or above the device's blocks: the programmable range would wrap.
  if (m_blk_bad_max >= m_dev_blocks)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, m_opt.file, "UBA start block is in RBA area.");
  m_prog_api_p->BlockFlagsCommit();

  if (m_BadBlockInfo_p.Empty() && !m_BadBlockInfo_p.Allocate(m_prog_api_p, m_dev_blocks))
    ErrorRaise(ALG_ERR_ASSERT, __LINE__, m_opt.file, "assert failed: m_BadBlockInfo_p");
  TracePartitions();
}

void IceraHeaderCopies::ReadSettings() {
  m_dwNumHeaderCpy = 4;
  m_dwBootCodeBlocks = 1;
  m_dwBootCodeCopies = 4;
  m_dwImageFSStartBlock = 16;
  m_dwMaxBBallowedWithinHeaderArea = 0;
  m_prog_api_p->SFValueGet(kHeaderCopies, &m_dwNumHeaderCpy);
  m_prog_api_p->SFValueGet(kBootCodeBlocks, &m_dwBootCodeBlocks);
  m_prog_api_p->SFValueGet(kBootCodeCopies, &m_dwBootCodeCopies);
  m_prog_api_p->SFValueGet(SPNAMEs_FILESYSTEMPRTs_START_BLK[0], &m_dwImageFSStartBlock);
  m_prog_api_p->SFValueGet(kMaxBBInHeaderArea, &m_dwMaxBBallowedWithinHeaderArea);
}

// Partition 0 starts at the file-system start; a later one only where its start lies above the
// previous partition's and inside the programmable range, so a missing start ends the list.
void IceraHeaderCopies::ReadPartitions() {
  const u32 blocks = ProgBlocks();
  for (u32 i = 0; i < kParts; ++i) {
    u32 start = i == 0 ? m_dwImageFSStartBlock : blocks;
    u32 value = 0;
    if (i > 0 && m_prog_api_p->SFValueGet(SPNAMEs_FILESYSTEMPRTs_START_BLK[i], &value) &&
        value > m_dwFSPartStartBlk[i - 1] && value < blocks)
      start = value;
    u32 data = blocks - start;
    value = 0;
    if (m_prog_api_p->SFValueGet(SPNAMEs_FILESYSTEMPRTs_DATABLKs[i], &value) && value != 0 &&
        value < data)
      data = value;
    m_dwFSPartStartBlk[i] = start;
    m_dwFSPartDataBlks[i] = data;
  }
}

// A partition's reserve runs from the end of its data to the next partition's start; the last
// one keeps the device's maximum of bad blocks.
void IceraHeaderCopies::SetReserves() {
  const u32 blocks = ProgBlocks();
  for (u32 j = 0; j < kParts; ++j) {
    m_dwFSPartBBMax[j] = static_cast<s32>(m_blk_bad_max);
    if (!IsPartitionUsed(j)) continue;
    for (u32 k = 0; k < kParts; ++k) {
      if (m_dwFSPartStartBlk[k] >= blocks || m_dwFSPartStartBlk[k] <= m_dwFSPartStartBlk[j])
        continue;
      const s64 reserve =
          s64{m_dwFSPartStartBlk[k]} - m_dwFSPartStartBlk[j] - m_dwFSPartDataBlks[j];
      m_dwFSPartBBMax[j] = static_cast<s32>(reserve);
      if (reserve < 0) {
        dbgprintf(
            "ERROR, current FS partition[#%d], start blok = #%d, used data blocks = #%d, bb "
            "max = #%d\n",
            static_cast<int>(j), static_cast<int>(m_dwFSPartStartBlk[j]),
            static_cast<int>(m_dwFSPartDataBlks[j]), static_cast<int>(reserve));
        dbgprintf("ERROR, next FS partition[#%d], start blok = #%d\n", static_cast<int>(k),
                  static_cast<int>(m_dwFSPartStartBlk[k]));
        ErrorRaise(ALG_ERR_GENERAL, __LINE__, m_opt.file, "FS partition settings overlapped!");
      }
      break;
    }
  }
}

// The boot area's spare blocks and every block from S on that holds no partition data are not
// programmed.
void IceraHeaderCopies::SelectBlocks() {
  const u64 boot_end = u64{m_dwNumHeaderCpy} + u64{m_dwBootCodeBlocks} * m_dwBootCodeCopies;
  for (u64 b = boot_end; b < m_dwImageFSStartBlock && b < m_dev_blocks; ++b)
    m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, static_cast<u32>(b), false);
  const u32 blocks = ProgBlocks();
  for (u32 b = m_dwImageFSStartBlock; b < blocks; ++b)
    if (FindFSPartition(b) < 0) m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, b, false);
}

void IceraHeaderCopies::TracePartitions() const {
  dbgprintf("%s:\n", m_opt.class_name);
  dbgprintf("m_dwNumHeaderCpy = #%d, m_dwMaxBBallowedWithinHeaderArea = #%d\n",
            static_cast<int>(m_dwNumHeaderCpy), static_cast<int>(m_dwMaxBBallowedWithinHeaderArea));
  dbgprintf("m_dwBootCodeBlocks = #%d, m_dwBootCodeCopies = #%d, m_dwImageFSStartBlock = #%d\n",
            static_cast<int>(m_dwBootCodeBlocks), static_cast<int>(m_dwBootCodeCopies),
            static_cast<int>(m_dwImageFSStartBlock));
  for (u32 i = 0; i < kParts; ++i)
    if (IsPartitionUsed(i))
      dbgprintf("FS partition[#%d], start blok = #%d, used data blocks = #%d, bb max = #%d\n",
                static_cast<int>(i), static_cast<int>(m_dwFSPartStartBlk[i]),
                static_cast<int>(m_dwFSPartDataBlks[i]), static_cast<int>(m_dwFSPartBBMax[i]));
}

// ---------------------------------------------------------------- mapping

u32 IceraHeaderCopies::NumBlocksProgGet() { return ProgBlocks(); }

u32 IceraHeaderCopies::NumBlocksReadGet() { return NumBlocksProgGet(); }

void IceraHeaderCopies::BlockNumTranslate(u32 block, u32 phys[4]) {
  for (u32 d = 0; d < kMaxSockets; ++d) phys[d] = block;
  if (block < m_dwNumHeaderCpy) return;
  if (block < m_dwImageFSStartBlock) {
    BlockNumTranslate_Skip(block, phys, m_dwNumHeaderCpy);
    return;
  }
  const int i = FindFSPartition(block);
  BlockNumTranslate_Skip(block, phys, i < 0 ? m_dwImageFSStartBlock : m_dwFSPartStartBlk[i]);
}

bool IceraHeaderCopies::BBMDisturbBlankCheck() { return m_dwMaxBBallowedWithinHeaderArea != 0; }

// ---------------------------------------------------------------- generated pages

void IceraHeaderCopies::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                    ImagePageInfo& window) {
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  if (block >= m_dwNumHeaderCpy) return;
  if (page == 0) {
    mode = DATA_MODE_PER_DUT;
    const u32 h = m_dwNumHeaderCpy, b = m_dwBootCodeBlocks;
    u32 boot[kBootCopyEntries][4];
    for (u32 k = 0; k < kBootCopyEntries; ++k) BlockNumTranslate_Skip(h + k * b, boot[k], h);
    u32 last[4] = {};
    if (m_opt.last_boot_block_field) BlockNumTranslate_Skip(h + 4 * b - 1, last, h);
    for (u32 d = 0; d < kMaxSockets; ++d) {
      ComposeHeader(d, block, data[d], boot, last);
      data[d] = m_pHeaderPage[d];
    }
  } else if (page == 1) {
    mode = DATA_MODE_PER_DUT;
    for (u32 d = 0; d < kMaxSockets; ++d) {
      ComposeBitmap(d);
      data[d] = m_pBitmapPage[d];
    }
  }
  if (page <= 1) {
    for (u32 d = 0; d < kMaxSockets; ++d) {
      u8* out = m_pOutPage[d];
      std::memcpy(out, data[d], m_page_sz_bytes);
      AddPageEcc(out);
      data[d] = out;
    }
  }
  // A bad header block that is tolerated is left unprogrammed on its socket.
  if (m_dwMaxBBallowedWithinHeaderArea != 0)
    for (u32 d = 0; d < kMaxSockets; ++d)
      if (bbm::BadList::Of(*this, d).Has(block)) {
        mode = DATA_MODE_PER_DUT;
        data[d] = nullptr;
      }
}

void IceraHeaderCopies::ComposeHeader(u32 d, u32 h, const u8* image, const u32 boot[4][4],
                                      const u32 last[4]) {
  using namespace bbm::bytes;
  u8* page = m_pHeaderPage[d];
  std::memcpy(page, image, m_page_sz_bytes);
  ToTargetOrder(page);
  PutLe32(page + kDevBlocksAt, m_dev_blocks);
  PutLe32(page + kCopyIndexAt, h & 0xFFu);
  for (u32 k = 0; k < kBootCopyEntries; ++k) PutLe32(page + kBootCopiesAt + 4 * k, boot[k][d]);
  if (m_opt.last_boot_block_field) PutLe32(page + kLastBootBlockAt, last[d]);
  PutLe32(page + kChecksumAt, CalculateChecksumI4(page + kChecksummed, kChecksumBytes));
  ToTargetOrder(page);
}

void IceraHeaderCopies::ComposeBitmap(u32 d) {
  u8* page = m_pBitmapPage[d];
  std::memset(page, 0x00, m_mainarea_sz_bytes);
  std::memset(page + m_mainarea_sz_bytes, 0xFF, m_page_sz_bytes - m_mainarea_sz_bytes);
  for (const auto& e : bbm::BadList::Of(*this, d))
    if (e.dwBadBlk < BitmapBlocks())
      page[e.dwBadBlk / 8] |= static_cast<u8>(1u << (e.dwBadBlk % 8));
  ToTargetOrder(page);
}

void IceraHeaderCopies::AddPageEcc(u8* page) {
  ToTargetOrder(page);
  if (m_opt.ecc == icera::PageEcc::Code16)
    icera::AddFragmentCodes(page, m_page_sz_bytes, m_mainarea_sz_bytes);
  else
    icera::AddBchFields(page, m_page_sz_bytes, m_mainarea_sz_bytes);
  ToTargetOrder(page);
}

// ---------------------------------------------------------------- power-up checks

bool IceraHeaderCopies::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  const u32 h = m_dwNumHeaderCpy, s = m_dwImageFSStartBlock;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    const bbm::BadList list = bbm::BadList::Of(*this, d);
    const int socket = static_cast<int>(SocketNumChange(d + 1));
    const u32 header = list.CountIn(0, h);
    const u32 boot = s > h ? list.CountIn(h, s) : 0;
    if (header > m_dwMaxBBallowedWithinHeaderArea) {
      if (bbm::FailSocketF(m_prog_api_p, d, 0, 1,
                           "There are too many bad blocks(%d) within header copy area on DUT%d, "
                           "only #%d BB allowed\n",
                           static_cast<int>(header), socket,
                           static_cast<int>(m_dwMaxBBallowedWithinHeaderArea)))
        return true;
      continue;
    }
    if (boot > m_dwBootAreaSpareBlks) {
      if (bbm::FailSocketF(m_prog_api_p, d, 0, 1,
                           "There are too many bad blocks(%d) within boot code copy area on "
                           "DUT%d, only #%d BB allowed\n",
                           static_cast<int>(boot), socket, static_cast<int>(m_dwBootAreaSpareBlks)))
        return true;
      continue;
    }
    bool failed = false;
    for (u32 i = 0; i < kParts; ++i) {
      if (!IsPartitionUsed(i)) continue;
      const u64 from = m_dwFSPartStartBlk[i];
      const s64 to = static_cast<s64>(from) + m_dwFSPartDataBlks[i] + m_dwFSPartBBMax[i];
      const u32 count = to > static_cast<s64>(from) ? list.CountIn(from, static_cast<u64>(to)) : 0;
      if (static_cast<s64>(count) <= m_dwFSPartBBMax[i]) continue;
      failed = true;
      if (bbm::FailSocketF(m_prog_api_p, d, 0, 1,
                           "There are too many bad blocks(%d) within FS partition(%d) on DUT%d, "
                           "only #%d BB allowed\n",
                           static_cast<int>(count), static_cast<int>(i), socket,
                           static_cast<int>(m_dwFSPartBBMax[i])))
        return true;
    }
    // A bad block the bitmap page cannot hold would read back as good.
    if (failed || m_dev_blocks <= BitmapBlocks()) continue;
    for (const auto& e : list)
      if (e.dwBadBlk >= BitmapBlocks()) {
        if (bbm::FailSocketF(m_prog_api_p, d, 0, 1,
                             "Bad block %d on DUT%d lies beyond the bad block bitmap\n",
                             static_cast<int>(e.dwBadBlk), socket))
          return true;
        break;
      }
  }
  return false;
}

// ---------------------------------------------------------------- table read-back

BB_MARK_STYLE_E IceraHeaderCopies::BB_QueryStyle() { return BBMARK_TABLE; }

int IceraHeaderCopies::BB_InitialHandleBBMark() {
  m_iLastTablePage = -1;
  m_BadBlockInfo_p.Fill(0);
  return 1;
}

int IceraHeaderCopies::BB_TableGetNumPages() {
  return m_dwNumHeaderCpy > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(m_dwNumHeaderCpy);
}

int IceraHeaderCopies::BB_TableQueryPage(int index, int& block, int& page) {
  if (index < 0 || static_cast<u32>(index) >= m_dwNumHeaderCpy) return 0;
  block = index;
  page = 1;
  return 1;
}

bool IceraHeaderCopies::BB_TableAnalyzeResult(int index, u16* data[4]) {
  if (index < 0 || static_cast<u32>(index) >= m_dwNumHeaderCpy) return false;
  bbm::HostArray<u8> scratch;
  if (m_opt.ecc == icera::PageEcc::Bch52)
    scratch.AllocateOrRaise(m_prog_api_p, m_spare_sz_bytes, "ECC check buffer", m_opt.file,
                            __LINE__);
  const u16 active = ::ActiveDUTMaskGet();
  const u32 words = m_page_size + m_spare_size;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    if ((active & (1u << d)) == 0 || data[d] == nullptr) continue;
    u8* page = m_pOutPage[d];
    u8* read = reinterpret_cast<u8*>(data[d]);
    std::memset(page, 0xFF, m_page_sz_bytes);
    BBTable_Flexmemcpy(page, read, words, 0);
    if (!PageEccHolds(index, d, page, scratch.Get())) return false;
    std::memset(page, 0xFF, m_page_sz_bytes);
    BBTable_Flexmemcpy(page, read, words, 0);
    ToTargetOrder(page);
    // Bits past the device's last block are not stored.
    for (u32 i = 0; i < m_mainarea_sz_bytes && u64{8} * i < m_dev_blocks; ++i)
      for (u32 j = 0; j < 8; ++j)
        if ((page[i] >> j & 1u) != 0 && 8 * i + j < m_dev_blocks)
          m_BadBlockInfo_p[8 * i + j] |= static_cast<u8>(1u << d);
  }
  m_iLastTablePage = index;
  return true;
}

bool IceraHeaderCopies::PageEccHolds(int index, u32 dut, u8* page, u8* scratch) {
  if (m_opt.ecc == icera::PageEcc::Bch52) {
    u8* spare = page + m_mainarea_sz_bytes;
    std::memcpy(scratch, spare, m_spare_sz_bytes);
    AddPageEcc(page);
    if (std::memcmp(scratch, spare, m_spare_sz_bytes) == 0) return true;
    m_prog_api_p->EvtLogPost(kEccMismatch);
    return false;
  }
  ToTargetOrder(page);
  icera::CodeMismatch bad;
  if (icera::CheckFragmentCodes(page, m_page_sz_bytes, m_mainarea_sz_bytes, &bad)) return true;
  dbgprintf("%s::BB_TableAnalyzeResult pageindex = #%d\n", m_opt.class_name, index);
  dbgprintf("dut#%d ecc mismatch while  fragment = 0x%X, ecclocation = #%d offset = #%d\n",
            static_cast<int>(dut), bad.fragment, static_cast<int>(bad.field),
            static_cast<int>(bad.fragment * icera::kFragment));
  dbgprintf("ecc = 0x%X, realecc = 0x%X\n", bad.computed, bad.stored);
  m_prog_api_p->EvtLogPost(kEccMismatch);
  return false;
}

// Without header copies there is no table to hand over.
bool IceraHeaderCopies::BB_GetBadBlockInfo(u8* info) {
  if (info == nullptr || m_dwNumHeaderCpy == 0 || m_BadBlockInfo_p.Empty()) return false;
  if (m_iLastTablePage < 0 || static_cast<u32>(m_iLastTablePage) != m_dwNumHeaderCpy - 1)
    return false;
  std::memcpy(info, m_BadBlockInfo_p.Get(), m_dev_blocks);
  return true;
}
