#include "schemes/table_ecc/BBMgr_Skip_SNS.h"

#include <cstdio>
#include <cstring>

#include "ecc/BCHEncoder.h"
#include "platform/debug.h"

namespace {

constexpr const char *kFile = "BBMgr_Skip_SNS";

u32 Sectors(u32 main_bytes) {
  return (main_bytes + BBMgr_Skip_SNS::kSectorData - 1) / BBMgr_Skip_SNS::kSectorData;
}

}  // namespace

BBMgr_Skip_SNS::~BBMgr_Skip_SNS() { dbgprintf("BBMgr_Skip: dtor\n"); }

BBMgr_Skip_SNS::SnUpdateInfo BBMgr_Skip_SNS::AreaOf(u32 start, u32 size, u32 page_words,
                                                    u32 pages_per_block) {
  SnUpdateInfo a;
  a.Start = start;
  a.Size = size;
  // An area holds at most one page.
  if (start == kUnused || size > page_words) return a;
  const u32 block_words = page_words * pages_per_block;
  a.StartBlock = start / block_words;
  a.StartPage = (start - a.StartBlock * block_words) / page_words;
  a.EndBlock = a.StartBlock + size / block_words;
  a.EndPage = a.StartPage + (size % block_words) / page_words;
  while (a.EndPage >= pages_per_block) {
    a.EndPage -= pages_per_block;
    a.EndBlock += 1;
  }
  return a;
}

bool BBMgr_Skip_SNS::SnUpdateInfo::Holds(u32 block, u32 page) const {
  if (StartBlock == kUnused || block < StartBlock || block > EndBlock) return false;
  if (StartBlock == EndBlock) return page >= StartPage && page <= EndPage;
  if (block == StartBlock) return page >= StartPage;
  if (block == EndBlock) return page <= EndPage;
  return true;
}

void BBMgr_Skip_SNS::SetSpareAreaValues(u8 *page, u32 main_bytes) {
  for (u32 s = 0; s < Sectors(main_bytes); ++s) {
    u8 *sector = page + kSectorBytes * s;
    std::memset(sector + kSectorData, 0xFF, kEccBytes);
    ecc::iGenBch(sector, sector + kSectorData);
  }
}

void BBMgr_Skip_SNS::Initialize() {
  BadBlockMgr::Initialize();
  // Each sector's ECC area must lie inside the page.
  if (Sectors(m_mainarea_sz_bytes) * kSectorBytes > m_page_sz_bytes)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Page too small for the SNS sector layout.");
  for (u32 i = 0; i < kAreas; ++i) {
    char start_name[32], size_name[32];
    std::snprintf(start_name, sizeof start_name, "SNS Partition %u Start", i + 1);
    std::snprintf(size_name, sizeof size_name, "SNS Partition %u Size", i + 1);
    u32 start = 0, size = 0;
    SFValueGetPrivate(start_name, &start, __LINE__, kFile);
    SFValueGetPrivate(size_name, &size, __LINE__, kFile);
    SnUpdateInfo &a = m_SnUpdateinfo[i] = AreaOf(start, size, m_page_size, m_pages_per_blk);
    const int n = static_cast<int>(i);
    dbgprintf("SnUpdateinfo[%d].StartBlock = %X\n", n, a.StartBlock);
    dbgprintf("SnUpdateinfo[%d].EndBlock = %X\n", n, a.EndBlock);
    dbgprintf("SnUpdateinfo[%d].StartPage = %X\n", n, a.StartPage);
    dbgprintf("SnUpdateinfo[%d].EndPage = %X\n", n, a.EndPage);
    if (a.StartBlock == kUnused) continue;
    for (u32 b = a.StartBlock; b <= a.EndBlock; ++b) dbgprintf("PROGRAM_SECTOR_OP = %x\n", b);
  }
  m_prog_api_p->BlockFlagsCommit();
  if (m_page_buf.Empty())
    m_page_buf.AllocateOrRaise(m_prog_api_p, m_page_sz_bytes, "Cannot allocate the SNS page buffer",
                               kFile, __LINE__, 0xFF);
  if (m_blank_page.Empty())
    m_blank_page.AllocateOrRaise(m_prog_api_p, m_page_sz_bytes, "Cannot allocate the SNS blank page",
                                 kFile, __LINE__, 0xFF);
}

void BBMgr_Skip_SNS::PageDataGet(u32 block, u32 page, DATA_MODE_E &mode, u8 *data[4],
                                 ImagePageInfo &window) {
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  for (const SnUpdateInfo &a : m_SnUpdateinfo) {
    if (!a.Holds(block, page)) continue;
    if (std::memcmp(data[0], m_blank_page.Get(), m_page_sz_bytes) == 0) {
      if (a.StartBlock == a.EndBlock)
        dbgprintf("SN Data is blank : block = %d, page = %d\n", static_cast<int>(block),
                  static_cast<int>(page));
      return;
    }
    dbgprintf("update ECC : block = %d, page = %d\n", static_cast<int>(block),
              static_cast<int>(page));
    u8 *buf = m_page_buf.Get();
    if (data[0] != buf) std::memcpy(buf, data[0], m_page_sz_bytes);
    SetSpareAreaValues(buf, m_mainarea_sz_bytes);
    mode = DATA_MODE_COMMON;
    for (u32 d = 0; d < 4; ++d) data[d] = buf;
  }
}

BB_SCHEME_REGISTER(0x10D, "Skip SNS", kFile, &BadBlockMgr::New<BBMgr_Skip_SNS>);
