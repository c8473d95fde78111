#include "schemes/reserve_fs/BBMgr_SAMSUNG_Pocketmory.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "bbm/BadList.h"
#include "bbm/ByteOrder.h"
#include "ecc/BCHEncoder.h"
#include "platform/debug.h"

namespace {
constexpr const char* kFile = "BBMgr_SAMSUNG_Pocketmory";
constexpr u32 kNoBlock = 0xFFFFFFFF;
constexpr u32 kStatusPage = 126;
constexpr u16 kBadSlot = 0xFFFF;
constexpr u32 kSector = 512;

// Partition indices.
constexpr u32 kToc = 1, kPairs = 2, kPart4 = 3, kCxt = 4, kReserve = 5, kPart7 = 6;

// (x + 1) times the t = 4 BCH generator over x^13 + x^4 + x^3 + x + 1.
const ecc::BCHEncoder& Code() {
  static const ecc::BCHEncoder code(ecc::Gf2Poly::FromHex("3CF650C4FC8BFD"),
                                    ecc::BitOrder::MsbFirst);
  return code;
}

// Spare layout by main-area size: where the sector codes go in the work block, how much of it
// the spare carries from byte 4, and where the spare code and its copy sit.
struct SpareForm {
  u32 main_bytes, sector_codes_at, carried, code_at, copy_at;
};
constexpr SpareForm kSpareForms[] = {
    {2048, 12, 44, 48, 56},
    {4096, 20, 84, 88, 96},
};

const SpareForm* FormOf(u32 main_bytes) {
  for (const SpareForm& f : kSpareForms)
    if (f.main_bytes == main_bytes) return &f;
  return nullptr;
}
}  // namespace

BBMgr_SAMSUNG_Pocketmory::BBMgr_SAMSUNG_Pocketmory(const BB_SCHEME_PARAMS& params)
    : BadBlockMgr(params) {
  dbgprintf("BBMgr_SAMSUNG_Pocketmory: ctor\n");
}

BBMgr_SAMSUNG_Pocketmory::~BBMgr_SAMSUNG_Pocketmory() {
  dbgprintf("BBMgr_SAMSUNG_Pocketmory: dtor\n");
  m_pdwBlockMap.Release();
  for (auto& per_dut : m_pVFLCxt)
    for (auto& cxt : per_dut) cxt.Release();
  m_pPageBuf.Release();
  m_pBlankPage.Release();
}

// ---------------------------------------------------------------- set-up

void BBMgr_SAMSUNG_Pocketmory::Deselect(u32 from, u32 to_inclusive) {
  for (u32 b = from; b <= to_inclusive && b < m_dev_blocks; ++b)
    m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, b, false);
}

void BBMgr_SAMSUNG_Pocketmory::Initialize() {
  dbgprintf("BBMgr_SAMSUNG_Pocketmory: Initialize\n");
  BadBlockMgr::Initialize();
  auto refuse = [&](u16 line, const char* text) { ErrorRaise(ALG_ERR_GENERAL, line, kFile, text); };

  for (u32 n = 0; n < kParts; ++n) {
    const std::string p = "PocketMory " + std::to_string(n + 1) + " ";
    SFValueGetPrivate((p + "Start").c_str(), &m_dwPartStart[n], __LINE__, kFile);
    SFValueGetPrivate((p + "End").c_str(), &m_dwPartEnd[n], __LINE__, kFile);
    SFValueGetPrivate((p + "Length").c_str(), &m_dwPartLength[n], __LINE__, kFile);
    SFValueGetPrivate((p + "Option").c_str(), &m_dwPartOption[n], __LINE__, kFile);
    if (m_dwPartEnd[n] > m_dev_blocks && m_dwPartEnd[n] != 0xFFFFFFFF)
      refuse(__LINE__, "Partition End Address exceeds device size.");
  }
  const u32 opt = m_dwPartOption[0];
  m_dwTotBankNum = 1;
  if ((opt >> 24) & 0xF) m_dwTotBankNum *= 2;
  if ((opt >> 28) & 0xF) m_dwTotBankNum *= 2;
  m_dwChipBlocks = ((opt >> 28) & 0xF) ? m_dev_blocks / 2 : m_dev_blocks;
  m_dwPlanes = ((opt >> 16) & 0xF) ? 2 : 1;
  dbgprintf("m_dwTotBankNum = %d\n", static_cast<int>(m_dwTotBankNum));

  // Layouts the context and the map cannot hold.
  const u32* s = m_dwPartStart;
  const u32* l = m_dwPartLength;
  for (u32 n = 0; n + 1 < kParts; ++n)
    if (u64{s[n]} + l[n] > s[n + 1]) refuse(__LINE__, "Partitions overlap or are out of order.");
  if (u64{s[kPart7]} + l[kPart7] > u64{m_dwPartEnd[kPart7]} + 1)
    refuse(__LINE__, "Partitions overlap or are out of order.");
  if (m_mainarea_sz_bytes < kCxtBytes)
    refuse(__LINE__, "Page main area is too small for the VFL context.");
  const SpareForm* form = FormOf(m_mainarea_sz_bytes);
  if (form != nullptr && m_page_sz_bytes - m_mainarea_sz_bytes < form->copy_at + 8)
    refuse(__LINE__, "Page spare area is too small for the spare data.");
  if (s[kPart7] - s[kReserve] > kTableEntries)
    refuse(__LINE__, "VFS reserved area exceeds the 800-entry replacement table.");
  if (s[kReserve] - s[kCxt] > 2 * kCandidates)
    refuse(__LINE__, "Partition 5 spans more than 8 blocks.");
  if (u64{m_dwPartEnd[kPart7]} + 1 > PerBank() || PerBank() > 0xFFFF)
    refuse(__LINE__, "Bank image exceeds its part of the device.");
  if (m_img_blocks > m_dev_blocks) refuse(__LINE__, "Image exceeds the device.");

  for (u32 b = 0; b < m_dwTotBankNum; ++b) {
    m_dwBankPhyStart[b] = b * PerBank();
    m_dwBankStart[b] = b * (m_dwPartEnd[kPart7] + 1);
  }
  m_dwPad[0] = s[0];
  for (u32 n = 1; n < 6; ++n) m_dwPad[n] = s[n] - (s[n - 1] + l[n - 1]);
  m_dwPad[6] = m_dwPartEnd[kPart7] - (s[kPart7] + l[kPart7]) + 1;

  for (int i = 6; i >= 0; --i) {
    for (u32 b = 0; b < m_dwTotBankNum; ++b) {
      const u32 at = m_dwBankStart[b];
      dbgprintf("dwBankCnt = %d, dwStart = %d, m_dwPad[%d] = %d\n", static_cast<int>(b),
                static_cast<int>(at), i, static_cast<int>(m_dwPad[i]));
      if (i < 6) {
        if (m_dwPad[i] != 0) Deselect(at + s[i] - m_dwPad[i], at + s[i] - 1);
      } else if (m_dwPad[6] != 0) {
        Deselect(at + s[kPart7] + l[kPart7], at + m_dwPartEnd[kPart7]);
      }
      // The reserve holds replacements only: its own image blocks would overwrite them.
      if (i == static_cast<int>(kReserve) && s[kPart7] > s[kReserve])
        Deselect(at + s[kReserve], at + s[kPart7] - 1);
      m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, at + s[kCxt], true);
    }
    m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, 0, true);
  }
  m_prog_api_p->BlockFlagsCommit();

  for (u32 d = 0; d < kMaxSockets; ++d) {
    if (m_pdwBlockMap.At(d).Empty())
      m_pdwBlockMap.At(d).AllocateOrRaise(m_prog_api_p, m_dev_blocks,
                                          "Unable to allocate the block map", kFile, __LINE__,
                                          kNoBlock);
    if (m_pPageBuf.At(d).Empty())
      m_pPageBuf.At(d).AllocateOrRaise(m_prog_api_p, m_page_sz_bytes,
                                       "Unable to allocate the page buffer", kFile, __LINE__, 0xFF);
    for (u32 b = 0; b < m_dwTotBankNum; ++b)
      if (m_pVFLCxt[d][b].Empty())
        m_pVFLCxt[d][b].AllocateOrRaise(
            m_prog_api_p, kCxtBytes, "Unable to allocate the VFL context", kFile, __LINE__, 0xFF);
  }
  if (m_pBlankPage.Empty())
    m_pBlankPage.AllocateOrRaise(m_prog_api_p, m_page_sz_bytes, "Unable to allocate the blank page",
                                 kFile, __LINE__, 0xFF);
}

// ---------------------------------------------------------------- maps and contexts

bool BBMgr_SAMSUNG_Pocketmory::CheckInitialBad(u32 block, u32 dut) const {
  return !bbm::BadList::Of(*this, dut).Has(block);
}

bool BBMgr_SAMSUNG_Pocketmory::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool stop = false;
  for (u32 d = 0; d < kMaxSockets; ++d)
    for (u32 b = 0; b < m_dwTotBankNum; ++b) {
      const u32 sys = m_dwBankPhyStart[b];
      if (CheckInitialBad(sys, d)) continue;
      if (bbm::FailSocketF(m_prog_api_p, d, 0, 1,
                           "System block is bad, %d bad block in socket %d \n",
                           static_cast<int>(sys), static_cast<int>(SocketNumChange(d + 1))))
        stop = true;
    }
  if (!stop) MapBlocks();
  return stop;
}

void BBMgr_SAMSUNG_Pocketmory::MakeVFLCxtLs() {
  namespace by = bbm::bytes;
  const u32* s = m_dwPartStart;
  const u32 slots = s[kPart7] - s[kReserve];
  m_ReserveShort = 0;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    const bbm::BadList list = bbm::BadList::Of(*this, d);
    for (u32 b = 0; b < m_dwTotBankNum; ++b) {
      u8* c = Context(d, b);
      const u32 base = m_dwBankPhyStart[b];
      auto bad = [&](u32 blk) { return list.Has(u64{blk} + base); };
      std::memset(c, 0xFF, kCxtBytes);
      by::PutLe32(c, b);
      for (u32 i = 0; i < 65; ++i)
        by::PutLe16(c + 4 + 2 * i, static_cast<u16>(i < 10 ? s[kPart7] / m_dwPlanes + i : 0xFFFF));
      by::PutLe16(c + 134, 0);
      by::PutLe32(c + 136, 0xFFFFFFFF);
      by::PutLe32(c + kCxtChosen, 3);
      std::memset(c + kCxtBadCount, 0, 8);
      std::memset(c + kCxtTable, 0, 2 * kTableEntries);
      u8* table = c + kCxtTable;
      u32 count = 0;
      for (u32 blk = s[kReserve]; blk < s[kPart7]; ++blk)
        if (bad(blk)) {
          by::PutLe16(table + 2 * (blk - s[kReserve]), kBadSlot);
          ++count;
        }
      // Bad blocks of partitions 4 and 7 take the good reserve slots in turn.
      u32 k = 0;
      auto number = [&](u32 n) {
        ++count;
        if ((n >> 6) < 256) c[kCxtBitmap + (n >> 6)] &= static_cast<u8>(~(0x80u >> ((n >> 3) & 7)));
        while (k < slots && by::GetLe16(table + 2 * k) == kBadSlot) ++k;
        if (k < slots) {
          by::PutLe16(table + 2 * k, static_cast<u16>(n));
          ++k;
        } else {
          m_ReserveShort |= static_cast<u8>(1u << d);
        }
      };
      for (u32 blk = s[kPart4]; blk < s[kCxt]; ++blk)
        if (bad(blk)) number(blk);
      for (u32 j = 0; j < kCandidates; ++j) {
        const u32 blk = CandidateBlock(j);
        u8 flag = 1;  // no such candidate
        if (blk < s[kReserve]) {
          const bool listed = bad(blk);
          if (listed) ++count;
          flag = listed || (m_dwPlanes == 2 && bad(blk ^ 1)) ? 1 : 0;
        }
        c[kCxtFlags + j] = flag;
      }
      for (u32 blk = s[kPart7]; blk < PerBank(); ++blk)
        if (bad(blk)) number(blk);
      by::PutLe16(c + kCxtBadCount, static_cast<u16>(count));
      by::PutLe16(c + kCxtBadCount2, static_cast<u16>(m_dwPlanes == 2 ? (count + 1) / 2 : count));
      m_dwSlotsUsed[d][b] = k;
    }
  }
}

void BBMgr_SAMSUNG_Pocketmory::ReplaceFromReserve(u32 d, u32 part) {
  const u32* s = m_dwPartStart;
  for (u32 b = 0; b < m_dwTotBankNum; ++b) {
    const u8* table = Context(d, b) + kCxtTable;
    for (u32 m = s[part]; m < s[part] + m_dwPartLength[part]; ++m) {
      u32 phys = m + m_dwBankPhyStart[b];
      if (!CheckInitialBad(phys, d)) {
        // The table names the bank's block itself; a block without a slot gets no block.
        phys = kNoBlock;
        for (u32 i = 0; i < m_dwSlotsUsed[d][b]; ++i) {
          const u16 e = bbm::bytes::GetLe16(table + 2 * i);
          if (e != kBadSlot && e == m) {
            phys = s[kReserve] + m_dwBankPhyStart[b] + i;
            break;
          }
        }
      }
      m_pdwBlockMap[d][m + m_dwBankStart[b]] = phys;
    }
  }
}

void BBMgr_SAMSUNG_Pocketmory::MapBlocks() {
  MakeVFLCxtLs();
  const u32* s = m_dwPartStart;
  const u32* e = m_dwPartEnd;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    const bbm::BadList list = bbm::BadList::Of(*this, d);
    const int socket = static_cast<int>(SocketNumChange(d + 1));
    u32* map = m_pdwBlockMap[d];
    for (u32 i = 0; i < m_dev_blocks; ++i) map[i] = kNoBlock;
    for (u32 b = 0; b < m_dwTotBankNum; ++b)
      for (u32 k = 0; k < PerBank() && m_dwBankStart[b] + k < m_dev_blocks; ++k)
        map[m_dwBankStart[b] + k] = m_dwBankPhyStart[b] + k;

    const bool toc_short =
        u64{e[kToc]} - s[kToc] - m_dwPartLength[kToc] + 1 < list.CountIn(s[kToc], u64{e[kToc]} + 1);
    if (toc_short)
      bbm::FailSocketF(m_prog_api_p, d, 0, 1, "Not enough blocks in TOC on DUT%d \n", socket);
    if (m_ReserveShort & (1u << d))
      bbm::FailSocketF(m_prog_api_p, d, 0, 1, "Not enough blocks in VFS reserved area on DUT%d \n",
                       socket);

    // The TOC's first block takes the block of a later TOC data block: that one has no block.
    bool toc_taken = false;
    for (u32 b = 0; b < m_dwTotBankNum; ++b) {
      u32 t = s[kToc];
      while (t < e[kToc] && !CheckInitialBad(t + m_dwBankPhyStart[b], d)) ++t;
      map[m_dwBankStart[b] + s[kToc]] = m_dwBankPhyStart[b] + t;
      if (t > s[kToc] && t - s[kToc] < m_dwPartLength[kToc]) {
        map[m_dwBankStart[b] + t] = kNoBlock;
        toc_taken = true;
      }
    }
    if (toc_taken && !toc_short)
      bbm::FailSocketF(m_prog_api_p, d, 0, 1, "Not enough blocks in TOC on DUT%d \n", socket);

    // Pairs of good blocks within partition 3 and the blocks before partition 4.
    const u32 pair_end = s[kPairs] + m_dwPartLength[kPairs];
    u32 logical = s[kPairs];
    for (u32 m = s[kPairs]; m + 1 < s[kPart4] && logical < pair_end; m += 2) {
      if (!CheckInitialBad(m, d) || !CheckInitialBad(m + 1, d)) continue;
      map[logical++] = m;
      if (logical < pair_end) map[logical++] = m + 1;
    }
    if (logical < pair_end) {
      for (u32 l = logical; l < pair_end; ++l) map[l] = kNoBlock;
      bbm::FailSocketF(m_prog_api_p, d, 0, 1, "Not enough good block pairs on DUT%d \n", socket);
    }

    ReplaceFromReserve(d, kPart4);
    // The chosen candidate's block may also be a data block of partition 5: that one has no
    // block then.
    bool cxt_taken = false;
    for (u32 b = 0; b < m_dwTotBankNum; ++b) {
      u8* c = Context(d, b);
      for (u32 j = 0; j < kCandidates; ++j) {
        if (c[kCxtFlags + j] != 0) continue;
        bbm::bytes::PutLe32(c + kCxtChosen, (j + 3) & 3);
        map[m_dwBankStart[b] + s[kCxt]] = m_dwBankPhyStart[b] + CandidateBlock(j);
        if (j > 0 && j < m_dwPartLength[kCxt]) {
          map[m_dwBankStart[b] + CandidateBlock(j)] = kNoBlock;
          cxt_taken = true;
        }
        break;
      }
    }
    if (cxt_taken)
      bbm::FailSocketF(m_prog_api_p, d, 0, 1,
                       "Not enough blocks for the VFL context on DUT%d \n", socket);
    ReplaceFromReserve(d, kPart7);
  }
}

void BBMgr_SAMSUNG_Pocketmory::BlockNumTranslate(u32 block, u32 phys[4]) {
  for (u32 d = 0; d < kMaxSockets; ++d)
    phys[d] =
        block < m_dev_blocks && m_pdwBlockMap[d] != nullptr ? m_pdwBlockMap[d][block] : kNoBlock;
}

// ---------------------------------------------------------------- generated pages

void BBMgr_SAMSUNG_Pocketmory::enc_reg(u32 n, const u8* data, u8* out) {
  Code().Encode(data, n, out);
}

void BBMgr_SAMSUNG_Pocketmory::enc_mult(u8 fb, u8* out) {
  // fb(x) x^53 mod g(x) is the parity of the one-byte message fb.
  Code().Encode(&fb, 1, out);
}

void BBMgr_SAMSUNG_Pocketmory::MakeSpareData(u32 page, u8* spare, int type) {
  (void)page;
  spare[0] = 0xFF;
  spare[1] = 0x00;
  spare[2] = 0xFF;
  spare[3] = 0xFF;
  const SpareForm* f = FormOf(m_mainarea_sz_bytes);
  if (f == nullptr) return;
  u8 w[kSector];
  std::memset(w, 0xFF, sizeof w);
  w[4] = type == 0 ? 0xFF : 0x00;
  const u8* main = spare - m_mainarea_sz_bytes;
  for (u32 sct = 0; sct < f->main_bytes / kSector; ++sct) {
    u8* at = w + f->sector_codes_at + 8 * sct;
    enc_reg(kSector, main + kSector * sct, at);
    at[7] = 0x00;
  }
  std::memcpy(spare + 4, w, f->carried);
  enc_reg(kSector, w, spare + f->code_at);
  spare[f->code_at + 7] = 0x00;
  std::memcpy(spare + f->copy_at, spare + f->code_at, 8);
}

void BBMgr_SAMSUNG_Pocketmory::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                           ImagePageInfo& window) {
  mode = DATA_MODE_COMMON;
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  for (u32 b = 0; b < m_dwTotBankNum; ++b) {
    const bool status = block == m_dwBankStart[b] && page == kStatusPage;
    const bool cxt = block == m_dwBankStart[b] + m_dwPartStart[kCxt] && page == 0;
    if (!status && !cxt) continue;
    mode = DATA_MODE_PER_DUT;
    for (u32 d = 0; d < kMaxSockets; ++d) {
      u8* buf = m_pPageBuf[d];
      std::memset(buf, 0xFF, m_page_sz_bytes);
      if (status) {
        std::memcpy(buf, Context(d, b) + kCxtFlags, kCandidates);
      } else {
        std::memset(buf, 0x00, m_mainarea_sz_bytes);
        std::memcpy(buf, Context(d, b), kCxtBytes);
      }
      MakeSpareData(page, buf + m_mainarea_sz_bytes, status ? 0 : 1);
      data[d] = buf;
    }
    return;
  }
  // Erased image pages stay unprogrammed.
  if (mode == DATA_MODE_COMMON && data[0] != nullptr &&
      std::memcmp(data[0], m_pBlankPage.Get(), m_page_sz_bytes) == 0)
    data[0] = nullptr;
}

BB_SCHEME_REGISTER(0x6F, "Samsung PocketMory Filesystem", kFile,
                   &BadBlockMgr::New<BBMgr_SAMSUNG_Pocketmory>);
