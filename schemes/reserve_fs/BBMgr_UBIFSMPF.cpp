#include "schemes/reserve_fs/BBMgr_UBIFSMPF.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bbm/ByteOrder.h"
#include "host/LM_Phapi.h"
#include "platform/debug.h"

namespace {
const char kFile[] = "BBMgr_UBIFSMPF";
const char kShortImage[] = "Image Error: the image ends inside the UBI image header.";
}  // namespace

BBMgr_UBIFSMPF::BBMgr_UBIFSMPF(const BB_SCHEME_PARAMS& params)
    : BBMgr_UBIFSMPF(Options{kFile, "BBMgr_UBIFSMPF", 0, SPARE_END_CUT}, params) {}

BBMgr_UBIFSMPF::BBMgr_UBIFSMPF(const Options& opt, const BB_SCHEME_PARAMS& params)
    : BBMgr_Qualcomm(params),
      m_part{},
      m_Blank_info{},
      m_num_partitions(0),
      m_tot_img_blks(0),
      m_tot_real_img_blks(0),
      IsUBIFS{},
      m_HeaderBlocks(1),
      m_bSpareInBlock0(false),
      m_opt(opt) {}

BBMgr_UBIFSMPF::~BBMgr_UBIFSMPF() {
  for (auto& map : m_dwBlockMap) map.Release();
  for (auto& page : m_pUbiPage) page.Release();
}

u32 BBMgr_UBIFSMPF::SwapEndian(u32 v) {
  return (v >> 24) | (v >> 8 & 0xFF00u) | (v << 8 & 0xFF0000u) | v << 24;
}

void BBMgr_UBIFSMPF::Assert(bool ok, u16 line, const char* text) const {
  if (ok) return;
  ExcErrorMsg(ALG_ERR_ASSERT, line, m_opt.file, text);
  // The facade may have no host: the scheme's own host then reports, and set-up stops either way.
  m_prog_api_p->ExceptionRaise(ALG_ERR_ASSERT, line, m_opt.file, text);
  std::abort();
}

void BBMgr_UBIFSMPF::Fail(u32 code, u16 line, const char* text) const {
  ErrorRaise(code, line, m_opt.file, text);
}

// ---------------------------------------------------------------- set-up

void BBMgr_UBIFSMPF::Initialize() {
  dbgprintf("%s::Initialize\n", m_opt.name);
  BadBlockMgr::Initialize();
  ReadImageHeader();
  SelectBlocks();
  AllocateMaps();
  ReadTemplatePages();
  dbgprintf("UBI Loading complete\n");
  AllocateBlankPage();
}

void BBMgr_UBIFSMPF::ImageRead(u32 offset, u8* dst, u32 length, const char* text) {
  u8* p = dst;
  if (m_prog_api_p->ImageBufGet(offset, &p, length) < length) Fail(ALG_ERR_DATA, __LINE__, text);
}

void BBMgr_UBIFSMPF::ReadImageHeader() {
  for (auto& b : m_Blank_info) b = {0, 0};
  for (auto& r : m_part) r = {0, 0, 0, 0};
  m_bSpareInBlock0 = false;

  u8 count[4];
  u8 table[kMaxPartitions * kRecordBytes];
  ImageRead(kCountOffset, count, sizeof count, kShortImage);
  ImageRead(kTableOffset, table, sizeof table, kShortImage);
  ImageRead(kFlagsOffset, IsUBIFS, sizeof IsUBIFS, kShortImage);
  m_num_partitions = bbm::bytes::GetLe32(count);
  dbgprintf("ubi: m_num_partitions = %d\n", static_cast<int>(m_num_partitions));
  for (u32 i = 0; i < kMaxPartitions; ++i) dbgprintf("IsUBIFS[%d] = %d\n", static_cast<int>(i), IsUBIFS[i]);
  // An x16 image holds the table as bus words.
  if (m_dev_word_size == 2) bbm::bytes::SwapPairs(table, sizeof table);

  m_HeaderBlocks = 1;
  m_tot_img_blks = m_HeaderBlocks;
  if (m_num_partitions == 0)
    Fail(ALG_ERR_GENERAL, __LINE__, "Image Error: Number of Partitions set to 0.");
  char text[128];
  if (m_num_partitions > kMaxPartitions) {
    std::snprintf(text, sizeof text, "Image Error: Number of Partitions %u exceeds %u.",
                  static_cast<unsigned>(m_num_partitions), static_cast<unsigned>(kMaxPartitions));
    Fail(ALG_ERR_DATA, __LINE__, text);
  }

  bool ended = false;
  for (u32 i = 0; i < m_num_partitions; ++i) {
    const u8* rec = table + i * kRecordBytes;
    PartitionRecord& r = m_part[i];
    r = {bbm::bytes::GetLe32(rec), bbm::bytes::GetLe32(rec + 4), bbm::bytes::GetLe32(rec + 8), bbm::bytes::GetLe32(rec + 12)};
    dbgprintf("ubi: %d, LStart = %d, LSize = %d, PStart = %d, PSize = %d\n", static_cast<int>(i),
              static_cast<int>(r.LStart), static_cast<int>(r.LSize), static_cast<int>(r.PStart),
              static_cast<int>(r.PSize));
    if (r.LSize == 0) {
      ended = true;
      continue;
    }
    const char* fault = nullptr;
    if (ended)
      fault = "Image Error: Partition %u follows an empty partition record.";
    else if (r.PSize < r.LSize)
      fault = "Image Error: Partition %u has fewer physical blocks than data blocks.";
    else if (u64{r.PStart} + r.PSize > m_dev_blocks)
      fault = "Image Error: Partition %u runs past the end of the device.";
    else if (r.LStart != m_tot_img_blks - m_HeaderBlocks)
      fault = "Image Error: The data of partition %u do not follow those of the partition before.";
    else if (u64{m_tot_img_blks} + r.LSize > m_img_blocks)
      fault = "Image Error: The data of partition %u run past the end of the image range.";
    if (fault != nullptr) {
      std::snprintf(text, sizeof text, fault, static_cast<unsigned>(i));
      Fail(ALG_ERR_DATA, __LINE__, text);
    }
    for (u32 j = 0; j < i; ++j) {
      const PartitionRecord& o = m_part[j];
      if (o.LSize != 0 && r.PStart < o.PStart + o.PSize && o.PStart < r.PStart + r.PSize) {
        std::snprintf(text, sizeof text, "Image Error: Partitions %u and %u overlap.",
                      static_cast<unsigned>(j), static_cast<unsigned>(i));
        Fail(ALG_ERR_DATA, __LINE__, text);
      }
    }
    m_tot_img_blks += r.LSize;
  }
  m_tot_real_img_blks = m_tot_img_blks;
}

void BBMgr_UBIFSMPF::SelectBlocks() {
  for (u32 b = 0; b < m_HeaderBlocks; ++b) m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, b, false);
  m_prog_api_p->BlockFlagsCommit();

  for (u32 i = 0; i < m_num_partitions; ++i) {
    if (!IsUbi(i)) continue;
    const PartitionRecord& r = m_part[i];
    for (u32 b = DataStart(i); b < DataStart(i) + r.LSize; ++b)
      m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, b, true);
    m_prog_api_p->BlockFlagsCommit();

    const u32 dwSt = m_tot_img_blks;
    u64 dwEnd = u64{dwSt} + (r.PSize - r.LSize);
    if (m_opt.spare_end == SPARE_END_CUT && dwEnd > m_img_blocks) {
      m_bSpareInBlock0 = true;
      m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, 0, true);
      m_prog_api_p->BlockFlagsCommit();
      dwEnd = m_img_blocks;
    }
    Assert(dwSt < m_img_blocks, __LINE__, "assert failed: dwSt < m_img_blocks");
    if (m_opt.spare_end == SPARE_END_CUT)
      Assert(dwEnd <= m_img_blocks, __LINE__, "assert failed: dwEnd <= m_img_blocks");
    else
      Assert(dwEnd < m_img_blocks, __LINE__, "assert failed: dwEnd < m_img_blocks");

    m_Blank_info[i] = {dwSt, static_cast<u32>(dwEnd)};
    dbgprintf("ubi: %d, dwSt = %d, PSize = %d, LSize = %d, dwEnd = %d\n", static_cast<int>(i),
              static_cast<int>(dwSt), static_cast<int>(r.PSize), static_cast<int>(r.LSize),
              static_cast<int>(dwEnd));
    for (u32 b = dwSt; b < dwEnd; ++b) m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, b, true);
    m_prog_api_p->BlockFlagsCommit();
    m_tot_img_blks += r.PSize - r.LSize;
  }

  for (u32 b = m_tot_img_blks; b < m_img_blocks; ++b)
    m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, b, false);
  m_prog_api_p->BlockFlagsCommit();
}

void BBMgr_UBIFSMPF::AllocateMaps() {
  for (auto& map : m_dwBlockMap) {
    if (!map.Empty()) continue;
    map.AllocateOrRaise(m_prog_api_p, m_img_blocks, "Cannot allocate the UBI block maps",
                        m_opt.file, __LINE__);
    std::fill(map.Get(), map.Get() + map.Size(), kNoBlock);
  }
}

u8* BBMgr_UBIFSMPF::TemplatePage(u32 index, u32 bytes) {
  SkipCommon::HostArray<u8>& page = m_pUbiPage[index];
  if (page.Empty())
    page.AllocateOrRaise(m_prog_api_p, bytes, "Cannot allocate the UBI template pages",
                         m_opt.file, __LINE__);
  return page.Get();
}

void BBMgr_UBIFSMPF::ReadTemplatePages() {
  const u32 p = PageBytes();
  const u32 stride = m_opt.template_stride != 0 ? m_opt.template_stride : p;
  for (u32 i = 0; i < m_num_partitions; ++i) {
    if (IsUBIFS[i] != 1) continue;
    ImageRead((i + 1) * stride, TemplatePage(i, p), p, kShortImage);
  }
}

void BBMgr_UBIFSMPF::AllocateBlankPage(u32 bytes) {
  if (!m_pUbiPage[kBlankPage].Empty()) return;
  u8* page = TemplatePage(kBlankPage, bytes != 0 ? bytes : PageBytes());
  std::memset(page, 0xFF, m_pUbiPage[kBlankPage].Size());
}

void BBMgr_UBIFSMPF::CalculateSpareData(const u8*, u8*) {}

void BBMgr_UBIFSMPF::BuildTemplatePages(UbiEcHeader::Order order, u32 page_bytes,
                                        u64 seq_block_bytes, bool trace_start) {
  const u32 p = std::min(PageBytes(), page_bytes);
  const u32 main_bytes = m_page_size * m_dev_word_size;
  for (u32 i = 0; i < m_num_partitions; ++i) {
    if (IsUBIFS[i] != 1) {
      dbgprintf("UBIFSNONE[%d]\n", static_cast<int>(i));
      continue;
    }
    const u64 at = (u64{m_part[i].LStart} + 1) * seq_block_bytes + UbiEcHeader::kSeqOffset;
    u8 seq[4] = {};
    if (at > 0xFFFFFFFFu - sizeof seq) Fail(ALG_ERR_DATA, __LINE__, kShortImage);
    if (trace_start)
      dbgprintf("UBI[%d]'s PartitionStart = %0X\n", static_cast<int>(i),
                static_cast<unsigned>(at));
    ImageRead(static_cast<u32>(at), seq, sizeof seq,
              "Image Error: the image ends before a UBI partition's first block.");
    dbgprintf("UBI[%d]'s img_seq = %02X%02X%02X%02X\n", static_cast<int>(i), seq[0], seq[1],
              seq[2], seq[3]);
    if (!m_pUbiPage[i].Empty()) continue;
    u8* page = TemplatePage(i, page_bytes);
    std::memset(page, 0xFF, page_bytes);
    UbiEcHeader::Write(page, seq, order);
    if (page_bytes >= PageBytes()) CalculateSpareData(page, page + main_bytes);
    if (m_dev_word_size == 2) bbm::bytes::SwapPairs(page, p);
  }
}

// ---------------------------------------------------------------- maps

bool BBMgr_UBIFSMPF::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  MapBlocks();
  return false;
}

void BBMgr_UBIFSMPF::MapBlocks() {
  for (u32 d = 0; d < kMaxSockets; ++d) {
    if (m_dwBlockMap[d].Empty()) continue;
    std::fill(m_dwBlockMap[d].Get(), m_dwBlockMap[d].Get() + m_dwBlockMap[d].Size(), kNoBlock);
    MapPartitionData(d);
    MapSpareBlocks(d);
    if (m_bSpareInBlock0) MapBlock0(d);
  }
}

void BBMgr_UBIFSMPF::MapPartitionData(u32 d) {
  const bbm::BadList list = bbm::BadList::Of(*this, d);
  const BadBlkTable* bad = list.Table();
  const u32 n = list.Count();
  u32* map = m_dwBlockMap[d].Get();
  for (u32 i = 0; i < m_num_partitions; ++i) {
    const PartitionRecord& r = m_part[i];
    if (r.LSize == 0) continue;
    const u64 range_end = u64{r.PStart} + r.PSize;
    const u32 in_range = list.CountIn(r.PStart, range_end);
    if (r.PSize - r.LSize < in_range) {
      bbm::FailSocketF(m_prog_api_p, d, 0, 1, "Not enough blocks in partition %d on SKT %d \n",
                       static_cast<int>(i), static_cast<int>(SocketNumChange(d + 1)));
    }
    const u32 logBlock = DataStart(i);
    const u32 logEnd = logBlock + r.LSize;
    dbgprintf("part: %d, logBlock = %d, logEnd = %d, PhyBlock = %d, phyEnd = %d\n",
              static_cast<int>(i), static_cast<int>(logBlock), static_cast<int>(logEnd),
              static_cast<int>(r.PStart), static_cast<int>(range_end));
    Assert(logEnd < m_dev_blocks, __LINE__, "assert failed: endPart<m_dev_blocks");

    u64 phys = r.PStart;
    u32 k = 0;
    for (u32 l = logBlock; l < logEnd && l < m_img_blocks; ++l) {
      while (k < n && bad[k].dwBadBlk < phys) ++k;
      while (k < n && bad[k].dwBadBlk == phys) {
        ++phys;
        ++k;
      }
      // A socket short of blocks (failed above) gets nothing past its range.
      map[l] = phys < range_end ? static_cast<u32>(phys) : kNoBlock;
      ++phys;
    }
  }
}

u32 BBMgr_UBIFSMPF::SpareBlock(u32 d, u32 i, u32 k) const {
  const PartitionRecord& r = m_part[i];
  const u64 range_end = u64{r.PStart} + r.PSize;
  const u64 cand = bbm::BadList::Of(*this, d).SkipFrom(r.PStart, u64{r.LSize} + k);
  return cand < range_end ? static_cast<u32>(cand) : kNoBlock;
}

void BBMgr_UBIFSMPF::MapSpareBlocks(u32 d) {
  u32* map = m_dwBlockMap[d].Get();
  u32 next = m_tot_real_img_blks;
  for (u32 i = 0; i < m_num_partitions; ++i) {
    if (!IsUbi(i)) continue;
    const u32 spares = m_part[i].PSize - m_part[i].LSize;
    dbgprintf("ubi: %d, dwSt = %d, dwNextSt = %d\n", static_cast<int>(i), static_cast<int>(next),
              static_cast<int>(next + spares));
    for (u32 k = 0; k < spares && u64{next} + k < m_img_blocks; ++k)
      map[next + k] = SpareBlock(d, i, k);
    next += spares;
  }
}

void BBMgr_UBIFSMPF::MapBlock0(u32 d) {
  // The cut spare block lands on the device's last block, which must be the last block of the
  // cut partition's own range.
  const u32 i = SparePartitionOf(m_img_blocks - 1);
  const bool fits = i < kMaxPartitions && u64{m_part[i].PStart} + m_part[i].PSize == m_dev_blocks;
  m_dwBlockMap[d][0] = fits && m_bad_blk_cnt[d] == 0 ? m_dev_blocks - 1 : kNoBlock;
}

void BBMgr_UBIFSMPF::BlockNumTranslate(u32 logical, u32 phys[4]) {
  if (logical >= m_img_blocks) Fail(ALG_ERR_RANGE, __LINE__, nullptr);
  for (u32 d = 0; d < kMaxSockets; ++d)
    phys[d] = m_dwBlockMap[d].Empty() ? kNoBlock : m_dwBlockMap[d][logical];
}

u32 BBMgr_UBIFSMPF::UbiDataPartitionOf(u32 block) const {
  for (u32 i = 0; i < m_num_partitions; ++i)
    if (IsUbi(i) && block >= DataStart(i) && block - DataStart(i) < m_part[i].LSize) return i;
  return kMaxPartitions;
}

u32 BBMgr_UBIFSMPF::SparePartitionOf(u32 block) const {
  for (u32 i = 0; i < kMaxPartitions; ++i)
    if (block >= m_Blank_info[i].dwSt && block < m_Blank_info[i].dwEnd) return i;
  return kMaxPartitions;
}

// ---------------------------------------------------------------- page data

bool BBMgr_UBIFSMPF::IsBlank(const u8* page, u32 page_bytes) {
  return page != nullptr && std::all_of(page, page + page_bytes, [](u8 v) { return v == 0xFF; });
}

void BBMgr_UBIFSMPF::TemplateOnMapped(u32 i, u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                      bool common_if_all) {
  u8* tpl = m_pUbiPage[i].Get();
  Assert(tpl != nullptr, __LINE__, "assert failed: m_pUbiPage[i] != NULL");
  bool all = true;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    const bool mapped = !m_dwBlockMap[d].Empty() && m_dwBlockMap[d][block] != kNoBlock;
    data[d] = mapped ? tpl : nullptr;
    if (!mapped) {
      all = false;
      dbgprintf("Skip to program on skt %d: block_num == %d && page_num == %d\n",
                static_cast<int>(SocketNumChange(d + 1)), static_cast<int>(block),
                static_cast<int>(page));
    }
  }
  mode = all && common_if_all ? DATA_MODE_COMMON : DATA_MODE_PER_DUT;
}

void BBMgr_UBIFSMPF::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                 ImagePageInfo& window) {
  mode = DATA_MODE_COMMON;
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  if (block == 0) {
    const u32 i = m_bSpareInBlock0 ? SparePartitionOf(m_img_blocks - 1) : kMaxPartitions;
    if (page == 0 && i < kMaxPartitions)
      TemplateOnMapped(i, 0, page, mode, data, false);
    else
      SkipCommon::LeavePageOut(mode, data);
    return;
  }
  if (block >= m_tot_real_img_blks && block <= m_tot_img_blks) {
    const u32 i = SparePartitionOf(block);
    if (i >= kMaxPartitions) return;
    if (page == 0)
      TemplateOnMapped(i, block, page, mode, data, false);
    else
      SkipCommon::LeavePageOut(mode, data);
  }
}

BB_SCHEME_REGISTER(0x11A, "UBIFS Multiple Partition Style", kFile, &BadBlockMgr::New<BBMgr_UBIFSMPF>);
