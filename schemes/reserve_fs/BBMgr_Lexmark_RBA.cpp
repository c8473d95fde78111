#include "schemes/reserve_fs/BBMgr_Lexmark_RBA.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bbm/BadList.h"
#include "bbm/ByteOrder.h"
#include "ecc/crc.h"
#include "ecc/hamming.h"
#include "host/LM_Phapi.h"
#include "include/AlgorithmTypes.h"
#include "platform/debug.h"

namespace {

const char kFile[] = "BBMgr_Lexmark_RBA";
const char kNoMemory[] = "No Enough memory allocated\n";
constexpr u32 kNoBlock = 0xFFFFFFFF;
constexpr u32 kSectorBytes = 512;

// Record fields: page offset and the value's place in the record.
enum RecordField : u32 {
  kIds = 68,
  kBlockWords = 72,
  kDeviceWords = 76,
  kBadMax = 104,
  kListAddr = 108,
  kMainBytes = 132,
};
constexpr u32 kRecordFields[] = {kIds, kBlockWords, kDeviceWords, kBadMax, kListAddr, kMainBytes};

}  // namespace

void GenerateECCandCRC_512(const u8* data, u32* ecc, u8* crcLow) {
  // The working copy renumbers byte i as i ^ 3.
  u8 w[kSectorBytes];
  for (u32 i = 0; i < kSectorBytes; ++i) w[i] = data[i ^ 3];
  const ecc::HammingTerms t = ecc::HammingParityTerms(w, kSectorBytes);
  const u32 p = t.BitAddressXor() & 0xFFF;
  // The complements' XOR differs from P in every bit when the number of one bits is odd.
  const u32 p_inv = t.Total() ? p ^ 0xFFF : p;
  *ecc = p | p_inv << 16;
  *crcLow = static_cast<u8>(ecc::crc16_mcrf4xx(w, kSectorBytes) & 0xFF);
}

BBMgrLexmarkRBA::BBMgrLexmarkRBA(const BB_SCHEME_PARAMS& params)
    : BadBlockMgr(params),
      m_LexReservedBlocks(m_blk_bad_max),
      m_LexNextReserved(m_dev_blocks),
      m_LexSwapMode(2),
      m_LexTableRead{-1, -1, -1, -1} {
  dbgprintf("BBMgrLexmarkRBA: ctor\n");
}

BBMgrLexmarkRBA::~BBMgrLexmarkRBA() {
  dbgprintf("BBMgrLexmarkRBA: dtor\n");
  m_pLexRecord.Release();
  m_pLexRepl.Release();
  m_pLexPage.Release();
  m_BadBlockInfo_p.Release();
}

// ---------------------------------------------------------------- set-up

void BBMgrLexmarkRBA::Initialize() {
  BadBlockMgr::Initialize();
  const u32 n = m_dev_blocks;
  auto required = [&](const char* name, u32* value, const char* missing) {
    if (!m_prog_api_p->SFValueGet(name, value)) ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, missing);
  };
  required("Lex: Manufactory ID", &m_LexMfrID, "Missed Special Feature 'Lex: Manufactory ID'");
  required("Lex: Device ID", &m_LexDevID, "Missed Special Feature 'Lex: Device ID'");
  required("Lex: Number of Reserved blocks", &m_LexReservedBlocks,
           "Missed Special Feature 'Lex: Number of Reserved blocks'");
  // The list fits one sector and the read-back's 64 entries only up to 64 reserve blocks.
  if (m_LexReservedBlocks > n || m_LexReservedBlocks > kMaxReserved)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
               "the value of 'Lex: Number of Reserved blocks' is over range!");
  m_LexNextReserved = n;
  m_prog_api_p->SFValueGet("Lex: Next Block of Reserved Area", &m_LexNextReserved);
  m_LexSwapMode = 2;
  m_prog_api_p->SFValueGet("Lex: Data Swap Mode", &m_LexSwapMode);

  char line[96];
  m_MaxErrBitsPerBlock = 0xFFFFFFFF;
  m_prog_api_p->SFValueGet("Max Error Bits Per Block", &m_MaxErrBitsPerBlock);
  std::snprintf(line, sizeof line, "Only #%d error-bits allowed at maximum per block\n",
                static_cast<int>(m_MaxErrBitsPerBlock));
  MgrLogMsg(line, static_cast<int>(std::strlen(line)));
  m_NoErrBitsStart = 0;
  m_NoErrBitsNum = 0;
  m_prog_api_p->SFValueGet("No Error Bits Area: Start Block", &m_NoErrBitsStart);
  m_prog_api_p->SFValueGet("No Error Bits Area: Num Blocks", &m_NoErrBitsNum);
  std::snprintf(line, sizeof line, "#%d Block(s) from #%d DO NOT allow error-bits\n",
                static_cast<int>(m_NoErrBitsNum), static_cast<int>(m_NoErrBitsStart));
  MgrLogMsg(line, static_cast<int>(std::strlen(line)));

  // Only 512- and 2048-byte main areas have a list page; the slot of the list sector must fit
  // the spare area and the list page the block.
  if (m_mainarea_sz_bytes == 512)
    m_LexListAddr = 15360;
  else if (m_mainarea_sz_bytes == 2048)
    m_LexListAddr = 130048;
  else
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
               "Page size not supported: 512 or 2048 main bytes needed.");
  const u32 slot_end = m_mainarea_sz_bytes == 512 ? 16 : 48;
  if (m_spare_sz_bytes < slot_end || ListPage() >= m_pages_per_blk)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
               "Page layout not supported: no room for the record and the list.");
  if (n > 0x10000u)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Device blocks exceed 16-bit list entries.");
  // Replacements X - 1 .. X - R stay inside the reserve.
  if (m_LexNextReserved > n || m_LexNextReserved < n - m_LexReservedBlocks)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
               "the value of 'Lex: Next Block of Reserved Area' is over range!");

  for (u32 b = n - m_LexReservedBlocks; b < n; ++b)
    m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, b, false);
  m_prog_api_p->BlockFlagsCommit();

  const u32 page_bytes = m_page_sz_bytes;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    if (m_pLexRepl[d] == nullptr)
      m_pLexRepl.At(d).AllocateOrRaise(m_prog_api_p, std::max(m_LexReservedBlocks, 1u), kNoMemory,
                                       kFile, __LINE__, 0, ALG_ERR_GENERAL);
    if (m_pLexRecord[d] == nullptr)
      m_pLexRecord.At(d).AllocateOrRaise(m_prog_api_p, page_bytes, kNoMemory, kFile, __LINE__,
                                         0xFF, ALG_ERR_GENERAL);
  }
  for (u32 d = 0; d < kMaxSockets; ++d)
    if (m_pLexPage[d] == nullptr)
      m_pLexPage.At(d).AllocateOrRaise(m_prog_api_p, page_bytes, kNoMemory, kFile, __LINE__, 0xFF,
                                       ALG_ERR_GENERAL);
  if (m_BadBlockInfo_p.Empty())
    m_BadBlockInfo_p.AllocateOrRaise(m_prog_api_p, n, "assert failed: m_BadBlockInfo_p", kFile,
                                     __LINE__, 0, ALG_ERR_ASSERT);
}

// ---------------------------------------------------------------- replacements and records

bool BBMgrLexmarkRBA::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool stop = false;
  const u32 x = m_LexNextReserved;
  // Room below X down to the reserve's first block (R when X is the device end).
  const u32 allowed = x - (m_dev_blocks - m_LexReservedBlocks);
  for (u32 d = 0; d < kMaxSockets; ++d) {
    const u32 n = m_bad_blk_cnt[d];
    m_LexBuilt[d] = -1;
    if (n > allowed) {
      if (bbm::FailSocketF(m_prog_api_p, d, 0, 1,
                           "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                           static_cast<int>(n), static_cast<int>(SocketNumChange(d + 1)),
                           static_cast<int>(allowed)))
        stop = true;
      continue;
    }
    const BadBlkTable* list = m_bad_blk_table[d];
    u32* repl = m_pLexRepl[d];
    for (u32 j = 0; j < n; ++j) repl[j] = x - (j + 1);

    u8* rec = m_pLexRecord[d];
    std::memset(rec, 0xFF, m_page_sz_bytes);
    const u32 block_words = m_main_size * m_pages_per_blk;
    PutSwapped(rec + kIds, (m_LexDevID & 0xFF) << 8 | (m_LexMfrID & 0xFF));
    PutSwapped(rec + kBlockWords, block_words);
    PutSwapped(rec + kDeviceWords, m_dev_blocks * block_words);
    PutSwapped(rec + kBadMax, m_blk_bad_max);
    PutSwapped(rec + kListAddr, m_LexListAddr);
    PutSwapped(rec + kMainBytes, m_mainarea_sz_bytes);
    for (u32 j = 0; j < n; ++j)
      PutSwapped(rec + kRecordListAt + 4 * j, list[j].dwBadBlk << 16 | (repl[j] & 0xFFFF));
    m_LexBuilt[d] = static_cast<int>(n);
  }
  return stop;
}

void BBMgrLexmarkRBA::BlockNumTranslate(u32 block, u32 phys[4]) { BlockNumTranslate(block, phys, 0); }

void BBMgrLexmarkRBA::BlockNumTranslate(u32 block, u32 phys[4], u32) {
  for (u32 d = 0; d < kMaxSockets; ++d) {
    if (m_LexBuilt[d] < 0) {
      phys[d] = kNoBlock;
      continue;
    }
    const bbm::BadList listed(m_bad_blk_table[d], static_cast<u32>(m_LexBuilt[d]));
    u32 b = block;
    // Replacements are distinct reserve blocks, so a chain from a user block passes each entry
    // at most once.
    for (u32 steps = 0;; ++steps) {
      const int j = listed.IndexOf(b);
      if (j < 0) break;
      if (steps > listed.Count()) ErrorRaise(ALG_ERR_RANGE, __LINE__, kFile, nullptr);
      b = m_pLexRepl[d][j];
    }
    if (b >= m_dev_blocks) ErrorRaise(ALG_ERR_RANGE, __LINE__, kFile, nullptr);
    phys[d] = b;
  }
}

u32 BBMgrLexmarkRBA::NumBlocksProgGet() {
  return std::min(m_img_blocks, m_dev_blocks - m_LexReservedBlocks);
}

// ---------------------------------------------------------------- page data

void BBMgrLexmarkRBA::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                  ImagePageInfo& window) {
  if (block >= NumBlocksProgGet() || page >= m_pages_per_blk)
    ErrorRaise(ALG_ERR_RANGE, __LINE__, kFile, nullptr);
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  if (block != 0 || (page != 0 && page != ListPage())) return;
  const u8* image = data[0];
  mode = DATA_MODE_PER_DUT;
  const u32 main = m_mainarea_sz_bytes;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    if (m_LexBuilt[d] < 0) {
      data[d] = nullptr;
      continue;
    }
    u8* out = m_pLexPage[d];
    const u8* rec = m_pLexRecord[d];
    std::memcpy(out, image, m_page_sz_bytes);
    u8* sector;
    u8* slot;
    if (page == 0) {
      for (u32 at : kRecordFields) std::memcpy(out + at, rec + at, 4);
      sector = out;
      slot = out + main;
    } else {
      sector = out + ListOffset();
      std::memcpy(sector, rec + kRecordListAt, 4 * static_cast<size_t>(m_LexBuilt[d]));
      slot = out + main + (main == 512 ? 0 : 32);
    }
    FillSpareSlot(sector, slot);
    data[d] = out;
  }
}

void BBMgrLexmarkRBA::FillSpareSlot(const u8* sector, u8* slot) const {
  u32 e = 0;
  u8 crc_low = 0;
  GenerateECCandCRC_512(sector, &e, &crc_low);
  slot[0] = 0x00;
  slot[1] = crc_low;
  for (u32 k = 0; k < 3; ++k) bbm::bytes::PutLe32(slot + 4 + 4 * k, e);
}

void BBMgrLexmarkRBA::PutSwapped(u8* p, u32 v) const {
  switch (m_LexSwapMode) {
    case 1:
      bbm::bytes::PutLe16(p, v >> 16);
      bbm::bytes::PutLe16(p + 2, v & 0xFFFF);
      break;
    case 2: bbm::bytes::PutLe32(p, v); break;
    default: bbm::bytes::PutBe32(p, v); break;
  }
}

u32 BBMgrLexmarkRBA::GetSwapped(const u8* p) const {
  switch (m_LexSwapMode) {
    case 1: return bbm::bytes::GetLe16(p) << 16 | bbm::bytes::GetLe16(p + 2);
    case 2: return bbm::bytes::GetLe32(p);
    default: return bbm::bytes::GetBe32(p);
  }
}

// ---------------------------------------------------------------- read-back of the list

int BBMgrLexmarkRBA::BB_InitialHandleBBMark() {
  for (int& f : m_LexTableRead) f = -1;
  m_BadBlockInfo_p.Fill(0);
  return 1;
}

int BBMgrLexmarkRBA::BB_TableQueryPage(int index, int& block, int& page) {
  if (index != 0) return 0;
  block = 0;
  page = static_cast<int>(ListPage());
  return 1;
}

bool BBMgrLexmarkRBA::BB_TableAnalyzeResult(int index, u16* data[4]) {
  if (index != 0) return false;
  const u8 active = LM_Phapi::ActiveDUTMaskGet();
  const u32 n_dev = m_dev_blocks;
  const u32 x = m_LexNextReserved;
  const u32 entries = std::min(m_LexReservedBlocks, kMaxReserved);
  for (u32 d = 0; d < kMaxSockets; ++d) {
    if ((active & (1u << d)) == 0) continue;
    u8* buf = m_pLexRecord[d];
    std::memset(buf, 0xFF, m_page_sz_bytes);
    // The page's bytes as they were programmed.
    BBTable_Flexmemcpy(buf, reinterpret_cast<u8*>(data[d]), m_page_size + m_spare_size, 0);
    // The list ends at the first entry this job's settings could not have written: entry j
    // names a block below the device end, above the one before, replaced by X - (j + 1).
    const u8* list = buf + ListOffset();
    u32 last = 0;
    for (u32 j = 0; j < entries; ++j) {
      const u32 v = GetSwapped(list + 4 * j);
      const u32 bad = v >> 16;
      if (bad >= n_dev || (j > 0 && bad <= last) || (v & 0xFFFF) != ((x - (j + 1)) & 0xFFFF))
        break;
      m_BadBlockInfo_p[bad] = static_cast<u8>(m_BadBlockInfo_p[bad] | 1u << d);
      last = bad;
    }
    m_LexTableRead[d] = 0;
  }
  return true;
}

bool BBMgrLexmarkRBA::BB_GetBadBlockInfo(u8* info) {
  if (info == nullptr || m_BadBlockInfo_p.Empty()) return false;
  const u8 active = LM_Phapi::ActiveDUTMaskGet();
  for (u32 d = 0; d < kMaxSockets; ++d)
    if ((active & (1u << d)) != 0 && m_LexTableRead[d] == -1) return false;
  std::memcpy(info, m_BadBlockInfo_p.Get(), m_dev_blocks);
  return true;
}

// ---------------------------------------------------------------- bit-error limits

u32 BBMgrLexmarkRBA::ErrorBitsAllowedPerSector(int block) {
  const u32 b = static_cast<u32>(block);
  if (b >= m_NoErrBitsStart && b - m_NoErrBitsStart < m_NoErrBitsNum) return 0;
  return ErrorBitsAllowedPerPage(block);
}

u32 BBMgrLexmarkRBA::TotallyErrorBitsAllowedInBlock(int) { return m_MaxErrBitsPerBlock; }

BB_SCHEME_REGISTER(0xDE, "Lexmark RBA style", "BBMgr_Lexmark_RBA",
                   &BadBlockMgr::New<BBMgrLexmarkRBA>);
