#include "schemes/table_ecc/BBMgr_MixedStyleMPF.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "bbm/BadList.h"
#include "host/LM_Phapi.h"
#include "platform/debug.h"

namespace {
constexpr const char* kFile = "BBMgr_MixedStyleMPF";
constexpr char kBuildTime[] = __TIME__;
constexpr u32 kErrRange = 40;
constexpr u32 kErrAssert = 32;
constexpr u32 kErrGeneral = 553;
constexpr u32 kBlocksPerFragment = 2048;  // 512 bytes of 4 blocks each
constexpr u32 kSigOffset = 514;
constexpr u32 kParityOffset = 518;
constexpr u8 kSigLast[4] = {'B', 'b', 't', '0'};
constexpr u8 kSigOther[4] = {'1', 't', 'b', 'B'};
}  // namespace

BBMgr_MixedStyleMPF::BBMgr_MixedStyleMPF(const BB_SCHEME_PARAMS& p) : BadBlockMgr(p) {
  dbgprintf("BBMgr_MixedStyleMPF: construct\n");
  for (u32 i = 0; i < kParts; ++i) {
    m_data_start[i] = m_start[i] = m_end[i] = kNone;
    m_length[i] = 0;
    m_style[i] = 1;
    m_maxBB[i] = 0;
    m_no_padding[i] = false;
  }
  for (int& m : m_max_page_read) m = -1;
}

BBMgr_MixedStyleMPF::~BBMgr_MixedStyleMPF() { dbgprintf("BBMgr_MixedStyleMPF: dtor\n"); }

bool BBMgr_MixedStyleMPF::IsPartitionUsed(u32 i) const {
  return m_start[i] != kNone && m_length[i] != 0 && m_length[i] != kNone;
}

u32 BBMgr_MixedStyleMPF::FirstMapPartition() const {
  for (u32 i = 0; i < kParts; ++i)
    if (IsPartitionUsed(i) && IsMapStyle(i)) return i;
  return kParts;
}

void BBMgr_MixedStyleMPF::Initialize() {
  dbgprintf("*******StdNand was built at %s*******************\n", kBuildTime);
  BadBlockMgr::Initialize();
  m_map_block = kNone;

  // Map pages are built in m_page_total_bytes, the image pages handed on are m_page_sz_bytes.
  const u32 page_bytes = std::max(m_page_total_bytes, m_page_sz_bytes);
  for (u32 d = 0; d < 4; ++d)
    if (m_page_buf.At(d).Empty())
      m_page_buf.At(d).AllocateOrRaise(m_prog_api_p, page_bytes, "m_page_buf", kFile, __LINE__,
                                       0xFF);
  if (m_image_page.Empty())
    m_image_page.AllocateOrRaise(m_prog_api_p, page_bytes, "m_image_page", kFile, __LINE__,
                                 0xFF);

  char name[48];
  for (u32 i = 0; i < kParts; ++i) {
    const int n = static_cast<int>(i + 1);
    auto get = [&](const char* what, u32* value) {
      std::snprintf(name, sizeof name, "QMP Partition %d %s", n, what);
      return m_prog_api_p->SFValueGet(name, value) != 0;
    };
    m_start[i] = m_end[i] = kNone;
    m_length[i] = 0;
    m_no_padding[i] = false;
    get("Start", &m_start[i]);
    m_data_start[i] = m_start[i];
    get("End", &m_end[i]);
    get("Length", &m_length[i]);
    u32 style = kNone, max_bb = kNone, attribute = kNone;
    const bool has_style = get("Style", &style) && style != kNone;
    const bool has_max = get("maxBB", &max_bb) && max_bb != kNone;
    const bool has_attr = get("Attribute", &attribute);
    if (has_style) {
      m_style[i] = style;
    } else if (has_attr && (attribute & 0xFF) != 0xFF) {
      m_style[i] = attribute & 0x7F;
      m_no_padding[i] = (attribute & 0x80) != 0;
    } else {
      m_style[i] = 1;
    }
    if (has_max)
      m_maxBB[i] = max_bb;
    else if (has_attr && (attribute >> 16) != 0xFFFF)
      m_maxBB[i] = attribute >> 16;
    else if (m_style[i] == 0)
      m_maxBB[i] = m_end[i] - m_start[i];
    else if (m_style[i] == 3)
      m_maxBB[i] = m_end[i] == m_start[i] ? 0 : m_end[i] - m_start[i] - 1;
    else
      m_maxBB[i] = m_end[i] - m_start[i] + 1 - m_length[i];
  }

  for (u32 j = 0; j < kParts; ++j) {
    if (!IsPartitionUsed(j) || !m_no_padding[j]) continue;
    const u32 unused = m_end[j] - m_start[j] + 1 - m_length[j];
    for (u32 k = 0; k < kParts; ++k)
      if (IsPartitionUsed(k) && m_start[k] > m_start[j]) m_data_start[k] -= unused;
  }

  char line[200];
  for (u32 j = 0; j < kParts; ++j) {
    if (!IsPartitionUsed(j)) continue;
    if (m_end[j] != kNone && m_end[j] > m_dev_blocks)
      ErrorRaise(kErrGeneral, __LINE__, kFile, "Partition End Address exceeds device size.");
    std::string text;
    std::snprintf(line, sizeof line, "Partition#%d: ", static_cast<int>(j));
    text += line;
    std::snprintf(line, sizeof line,
                  "start = 0x%X, end = 0x%X, length = 0x%X, (datafile start = #%d) ", m_start[j],
                  m_end[j], m_length[j], static_cast<int>(m_data_start[j]));
    text += line;
    if (m_no_padding[j]) text += "NO PADDING ";
    std::snprintf(line, sizeof line, "style = 0x%X, maxBB = #%d [IN BLOCK]\n", m_style[j],
                  static_cast<int>(m_maxBB[j]));
    text += line;
    m_prog_api_p->EvtLogPost(text.c_str());
  }
  m_prog_api_p->EvtLogPost(
      "style: 0x00, None; 0x01, skip bb; 0x02, BB map skip; 0x03, BB map none; other, not "
      "supportted!\n");

  const u32 blocks = NumBlocksProgGet();
  for (u32 b = 0; b < blocks; ++b) {
    const u32 i = FindPartition(b);
    if (i == kParts) {
      m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, b, false);
      m_prog_api_p->BlockFlagsCommit();
    } else if (IsMapStyle(i)) {
      m_map_block = b;
      dbgprintf("Found BBMAP block, setting program flag for block #%d\n", static_cast<int>(b));
      m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, b, true);
      m_prog_api_p->BlockFlagsCommit();
    }
  }

  if (m_BadBlockInfo_p.Empty() && !m_BadBlockInfo_p.Allocate(m_prog_api_p, m_dev_blocks))
    ErrorRaise(kErrAssert, __LINE__, kFile, "assert failed: m_BadBlockInfo_p");

  m_bbmark_location = (m_page_total_bytes / kFragment) * kFragment - 15;
  m_bbmarkmask = 0xFF00;
  if (m_dev_word_size == 2)
    m_prog_api_p->EvtLogPost(
        "Warning: Mixed style for 16bit device has not been implemented yet. Only support "
        "remapping function under 16bit mode.\n");

  const u32 first_map = FirstMapPartition();
  const u32 per_page = m_mainarea_sz_bytes * 4;
  if (first_map == kParts || per_page == 0) {
    m_BBTablepagesPerBlock = 0;
    m_BBTablepages = 0;
  } else {
    m_BBTablepagesPerBlock = static_cast<int>((m_dev_blocks + per_page - 1) / per_page);
    m_BBTablepages = m_BBTablepagesPerBlock * static_cast<int>(m_length[first_map]);
  }
  dbgprintf("m_BBTablepagesPerBlock = #%d, m_BBTablepages = #%d\n", m_BBTablepagesPerBlock,
            m_BBTablepages);
  std::snprintf(line, sizeof line, "BB Mark Location = #%d, m_bbmarkmask = 0x%X\n",
                static_cast<int>((m_bbmark_location - m_main_size) / m_dev_word_size),
                m_bbmarkmask);
  m_prog_api_p->EvtLogPost(line);

  // Worked out per job: the partitions of a later job may differ.
  m_disturb_blank_check = false;
  for (u32 i = 0; i < kParts; ++i)
    if (IsPartitionUsed(i) && (m_style[i] == 0 || m_style[i] == 3)) m_disturb_blank_check = true;
}

// A partition's data are the logical blocks data start .. data start + Length - 1 (style 2: the
// top Length of its Size slots); behind a NO PADDING partition the data start lies below Start.
u32 BBMgr_MixedStyleMPF::FindPartition(u32 block) const {
  for (u32 i = 0; i < kParts; ++i) {
    if (!IsPartitionUsed(i) || m_end[i] < m_start[i]) continue;
    const u64 ds = m_data_start[i];
    const u64 size = static_cast<u64>(m_end[i]) - m_start[i] + 1;
    const u64 length = std::min<u64>(m_length[i], size);
    const u64 b = block;
    if (m_style[i] == 2 ? (ds + size - length <= b && b < ds + size)
                        : (ds <= b && b < ds + length))
      return i;
  }
  return kParts;
}

bool BBMgr_MixedStyleMPF::ExchangeStep() const {
  if (m_map_block == kNone) return false;
  const DEV_OP_INFO* op = m_prog_api_p->DevOpInfoGet();
  return op != nullptr &&
         (op->dev_op == AlgorithmTypes::PROGRAM || op->dev_op == AlgorithmTypes::PROGRAM_VERIFY);
}

void BBMgr_MixedStyleMPF::BlockNumTranslate(u32 block, u32 phys[4]) {
  if (ExchangeStep()) {
    if (block == 0)
      block = m_map_block;
    else if (block == m_map_block)
      block = 0;
  }
  const u32 i = FindPartition(block);
  if (i == kParts) ErrorRaise(kErrRange, __LINE__, kFile, nullptr);
  const u32 base = block - m_data_start[i] + m_start[i];
  for (u32 d = 0; d < 4; ++d) phys[d] = base;
  switch (m_style[i]) {
    case 0:
    case 3:
      // Behind a NO PADDING partition the data may reach past an End at the device's end.
      if (base >= m_dev_blocks) ErrorRaise(kErrRange, __LINE__, kFile, nullptr);
      return;
    case 1: BlockNumTranslate_Skip(base, phys, m_start[i]); return;
    case 2: Skip_Rev(base, phys, m_end[i]); return;
    default: ErrorRaise(kErrRange, __LINE__, kFile, nullptr);
  }
}

void BBMgr_MixedStyleMPF::Skip_Rev(u32 block, u32 phys[4], u32 end) {
  const u16 active = ::ActiveDUTMaskGet();
  for (u32 d = 0; d < 4; ++d) {
    const bbm::BadList bad = bbm::BadList::Of(*this, d);
    s64 c = block;
    s64 top = end;
    for (;;) {
      const u32 j = c < 0 || top < c ? 0
                                     : bad.CountIn(static_cast<u64>(c), static_cast<u64>(top) + 1);
      top = c - 1;
      c -= j;
      if (j == 0 || c < 0) break;
    }
    const bool below = c < 0;
    phys[d] = below ? kNone : static_cast<u32>(c);
    if ((below || phys[d] >= m_dev_blocks) && (active & (1u << d)) != 0)
      ErrorRaise(kErrRange, __LINE__, kFile, nullptr);
  }
}

u32 BBMgr_MixedStyleMPF::NumBlocksProgGet() { return std::min(m_dev_blocks, m_img_blocks); }

u32 BBMgr_MixedStyleMPF::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_MixedStyleMPF::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                      ImagePageInfo& window) {
  if (ExchangeStep() && (block == 0 || block == m_map_block)) {
    mode = DATA_MODE_COMMON;
    block = block == 0 ? m_map_block : 0;
    u8* buf = m_image_page.Get();
    // A page past the image's end stays erased.
    std::memset(buf, 0xFF, m_image_page.Size());
    const u64 offset = (static_cast<u64>(page) + static_cast<u64>(block) * m_pages_per_blk) *
                       m_page_sz_bytes;
    if (offset <= 0xFFFFFFFFu)
      m_prog_api_p->ImageBufGet(static_cast<u32>(offset), &buf, m_page_sz_bytes);
    for (u32 d = 0; d < 4; ++d) data[d] = m_image_page.Get();
  } else {
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
  }

  const u32 i = FindPartition(block);
  if (i == kParts) return;
  const u32 base = block - m_data_start[i] + m_start[i];
  if (m_style[i] == 0 || m_style[i] == 3) {
    for (u32 d = 0; d < 4; ++d)
      if (bbm::BadList::Of(*this, d).Has(base)) {
        mode = DATA_MODE_PER_DUT;
        data[d] = nullptr;
      }
  }
  if (IsMapStyle(i) && static_cast<int>(page) < m_BBTablepagesPerBlock) {
    mode = DATA_MODE_PER_DUT;
    for (u32 d = 0; d < 4; ++d) {
      if (data[d] == nullptr) continue;
      u8* buf = m_page_buf[d];
      std::memcpy(buf, data[d], m_page_sz_bytes);
      BBMgr_SwapEndian(buf, 0, nullptr, 0);
      MapPageFill(d, page, base, buf);
      BBMgr_SwapEndian(buf, 0, nullptr, 0);
      data[d] = buf;
    }
  }
}

void BBMgr_MixedStyleMPF::MapPageFill(u32 dut, u32 page, u32 base, u8* buf) const {
  const bbm::BadList bad = bbm::BadList::Of(*this, dut);
  const u32 fragments = m_page_total_bytes / kFragment;
  if (fragments == 0) return;
  const u8* sig = base == m_dev_blocks - 1 ? kSigLast : kSigOther;
  std::memcpy(buf + kSigOffset, sig, 4);
  if (fragments >= 2) buf[kFragment + 512] = 1;
  const u64 first = static_cast<u64>(page) * m_mainarea_sz_bytes * 4;
  for (u32 f = 0; f < fragments; ++f) {
    u8* frag = buf + static_cast<size_t>(f) * kFragment;
    std::memset(frag, 0xFF, 512);
    const u64 lo = first + static_cast<u64>(f) * kBlocksPerFragment;
    for (const auto& e : bad) {
      const u64 b = e.dwBadBlk;
      if (b < lo || b >= lo + kBlocksPerFragment || b >= m_dev_blocks) continue;
      const u64 n = b - lo;
      frag[n / 4] = static_cast<u8>(frag[n / 4] & ~(3u << (2 * (n % 4))));
    }
    m_rs.Encode(frag, 512, ecc::RSEncoder::Variant::A, frag + kParityOffset);
  }
}

bool BBMgr_MixedStyleMPF::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  char line[160];
  for (u32 d = 0; d < 4; ++d) {
    u32 count[kParts] = {};
    for (const auto& e : bbm::BadList::Of(*this, d))
      for (u32 i = 0; i < kParts; ++i)
        if (IsPartitionUsed(i) && m_start[i] <= e.dwBadBlk && e.dwBadBlk <= m_end[i]) {
          ++count[i];
          break;
        }
    for (u32 i = 0; i < kParts; ++i) {
      if (!IsPartitionUsed(i) || count[i] <= m_maxBB[i]) continue;
      std::snprintf(line, sizeof line,
                    "There are too many bad blocks(%d) in partition#%d on DUT%d, only #%d BB "
                    "allowed\n",
                    static_cast<int>(count[i]), static_cast<int>(i), static_cast<int>(d),
                    static_cast<int>(m_maxBB[i]));
      if (bbm::FailSocket(m_prog_api_p, d, line, 0, 1, AlgorithmTypes::BBCHECK)) return true;
    }
  }
  return false;
}

bool BBMgr_MixedStyleMPF::BBMDisturbBlankCheck() { return m_disturb_blank_check; }

BB_MARK_STYLE_E BBMgr_MixedStyleMPF::BB_QueryStyle() {
  return FirstMapPartition() == kParts ? BBMARK_DEFAULT : BBMARK_TABLE;
}

int BBMgr_MixedStyleMPF::BB_InitialHandleBBMark() {
  for (int& m : m_max_page_read) m = -1;
  m_BadBlockInfo_p.Fill(0);
  return 1;
}

int BBMgr_MixedStyleMPF::BB_TableGetNumPages() { return m_BBTablepages; }

int BBMgr_MixedStyleMPF::BB_TableQueryPage(int index, int& block, int& page) {
  if (index < 0 || index >= m_BBTablepages) return 0;
  const u32 i = FirstMapPartition();
  if (i == kParts) return 0;
  page = index % m_BBTablepagesPerBlock;
  const int a = index / m_BBTablepagesPerBlock;
  if (m_style[i] == 3)
    block = static_cast<int>(m_start[i]) + a;
  else
    block = static_cast<int>(m_end[i]) - m_BBTablepages / m_BBTablepagesPerBlock + 1 + a;
  dbgprintf("BBMgr_MixedStyleMPF::BB_TableQueryPage check blk#%d, page#%d(0 based)\n", block,
            page);
  return 1;
}

bool BBMgr_MixedStyleMPF::BB_TableAnalyzeResult(int index, u16* data[4]) {
  if (index < 0 || index >= m_BBTablepages) return false;
  const u16 active = ::ActiveDUTMaskGet();
  const u32 page = static_cast<u32>(index % m_BBTablepagesPerBlock);
  const u32 fragments = m_page_total_bytes / kFragment;
  const u64 first = static_cast<u64>(page) * m_mainarea_sz_bytes * 4;
  for (u32 d = 0; d < 4; ++d) {
    if ((active & (1u << d)) == 0 || data[d] == nullptr) continue;
    u8* buf = m_page_buf[d];
    std::memset(buf, 0xFF, m_page_buf.At(d).Size());
    BBTable_Flexmemcpy(buf, reinterpret_cast<u8*>(data[d]), 0, 0);
    BBMgr_SwapEndian(buf, 0, nullptr, 0);
    bool ok = true;
    for (u32 f = 0; ok && f < fragments; ++f) {
      const u64 lo = first + static_cast<u64>(f) * kBlocksPerFragment;
      if (lo >= m_dev_blocks) break;
      const u8* frag = buf + static_cast<size_t>(f) * kFragment;
      if (f == 0 && std::memcmp(frag + kSigOffset, kSigLast, 4) != 0 &&
          std::memcmp(frag + kSigOffset, kSigOther, 4) != 0) {
        dbgprintf("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult signature check error\n");
        ok = false;
        break;
      }
      u8 parity[ecc::RSEncoder::kParityBytes];
      m_rs.Encode(frag, 512, ecc::RSEncoder::Variant::A, parity);
      if (std::memcmp(parity, frag + kParityOffset, sizeof parity) != 0) {
        dbgprintf("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult ECC check error\n");
        ok = false;
        break;
      }
      for (u32 j = 0; j < 512; ++j) {
        if (frag[j] == 0xFF) continue;
        for (u32 k = 0; k < 4; ++k) {
          if (((frag[j] >> (2 * k)) & 3u) == 3u) continue;
          const u64 b = lo + 4u * j + k;
          if (b < m_dev_blocks) m_BadBlockInfo_p[static_cast<u32>(b)] |= static_cast<u8>(1u << d);
        }
      }
    }
    if (ok) m_max_page_read[d] = std::max(m_max_page_read[d], static_cast<int>(page));
  }
  return true;
}

bool BBMgr_MixedStyleMPF::BB_GetBadBlockInfo(u8* info) {
  if (info == nullptr || m_BadBlockInfo_p.Empty()) return false;
  const u16 active = ::ActiveDUTMaskGet();
  for (u32 d = 0; d < 4; ++d)
    if ((active & (1u << d)) != 0 && m_max_page_read[d] < m_BBTablepagesPerBlock - 1) return false;
  std::memcpy(info, m_BadBlockInfo_p.Get(), m_dev_blocks);
  return true;
}

BB_SCHEME_REGISTER(0x9C, "Mixed style Multiple Partition", kFile,
                   &BadBlockMgr::New<BBMgr_MixedStyleMPF>);
