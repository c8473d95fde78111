#include "schemes/soc/BBMgr_MTK_WCT_V310.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bbm/BadList.h"
#include "bbm/ByteOrder.h"
#include "ecc/MTK_V310_BCH.h"
#include "platform/debug.h"

namespace {
const char kFile[] = "BBMgr_MTK_WCT_V310";
const char kImFault[] = "IM File Error.\n";
constexpr u32 kHeaderBytes = 48;
constexpr u32 kSector = 528, kSectorData = 512, kSectorSpare = 16;
constexpr u32 kMaxGroups = 8;  // the groups' slots are the last 16 data bytes
constexpr u16 kRemarkDefault = 0x1234;

u32 Le32(const u8* p) { return bbm::bytes::GetLe32(p); }
u32 Ceil(u64 a, u64 b) { return static_cast<u32>((a + b - 1) / b); }
}  // namespace

const char BBMgr_MTK_WCT_V310::REMARK_PATTERN[15] = "REMARKED BLOCK";

BBMgr_MTK_WCT_V310::BBMgr_MTK_WCT_V310(const BB_SCHEME_PARAMS& params)
    : BBMgr_Qualcomm(params) {}

BBMgr_MTK_WCT_V310::~BBMgr_MTK_WCT_V310() {
  if (m_pattern != nullptr) m_prog_api_p->MemFree(m_pattern);
  m_pattern = nullptr;
  dbgprintf("BBMgr_MTK_WCT_V310: dtor\n");
}

u32 BBMgr_MTK_WCT_V310::NumBlocksProgGet() {
  return m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
}

// ---------------------------------------------------------------- image access

void BBMgr_MTK_WCT_V310::GetImageData(u64 offset, u8* buf, u32 length, bool main_only,
                                      bool swap16) {
  const u64 limit = u64{m_dev_blocks} * m_pages_per_blk * m_page_sz_bytes;
  if (offset >= limit || buf == nullptr || length == 0) {
    dbgprintf("offset %d pbuf 0x%X size %d\n", static_cast<int>(offset),
              static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(buf)),
              static_cast<int>(length));
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Invalid parameter for GetImageData.\n");
  }
  u32 done = 0;
  u64 at = offset;
  while (done < length) {
    u32 n = length - done;
    if (main_only) {
      const u32 in = static_cast<u32>(at % m_page_sz_bytes);
      if (in >= m_mainarea_sz_bytes) {
        at += m_page_sz_bytes - in;
        continue;
      }
      n = std::min(n, m_mainarea_sz_bytes - in);
    }
    if (!bbm::ReadImage(m_prog_api_p, at, buf + done, n))
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Size unmatch.\n");
    done += n;
    at += n;
  }
  if (swap16 && m_dev_word_size == 2) bbm::bytes::SwapPairs(buf, length & ~1u);
}

void BBMgr_MTK_WCT_V310::Put32(u8* page, u32 at, u32 v) const {
  const u32 x = m_dev_word_size == 2 ? 1 : 0;
  for (u32 i = 0; i < 4; ++i) page[(at + i) ^ x] = static_cast<u8>(v >> (8 * i));
}

void BBMgr_MTK_WCT_V310::PutCopy16(u8* copy, u32 at, u32 v) const {
  const u32 x = m_dev_word_size == 2 ? 1 : 0;
  for (u32 i = 0; i < 2; ++i) {
    const u32 pos = at + i;
    copy[(pos / m_mainarea_sz_bytes) * m_page_sz_bytes + ((pos % m_mainarea_sz_bytes) ^ x)] =
        static_cast<u8>(v >> (8 * i));
  }
}

// ---------------------------------------------------------------- Initialize

void BBMgr_MTK_WCT_V310::Initialize() {
  BadBlockMgr::Initialize();
  m_goodBI[1] = kRemarkDefault;  // an earlier job's indicator does not carry over
  for (auto& c : m_check)
    if (c.Empty()) c.AllocateOrRaise(m_prog_api_p, m_dev_blocks, "Cannot allocate the check array",
                                     kFile, __LINE__);
  const u32 logical = NumBlocksProgGet();
  for (u32 b = 0; b < logical; ++b) m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, b, false);

  ReadDescriptor();
  if (m_codeImageCnt > 0) InitCodeData();
  InitFSData();
  AllocateTables();

  // Block 0 is the re-mark block: no region of the image may select it (the selection is
  // followed here, since the host shows committed flags only).
  bool block0 = false;
  for (const auto& regions : m_fs)
    for (const auto& r : regions) block0 |= r->data_start == 0;
  for (const auto* table : {&m_boot, &m_image}) {
    const u32 n = table == &m_boot ? static_cast<u32>(m_boot.size()) : m_codeImageCnt;
    for (u32 i = 0; i < n; ++i) {
      const tImage& e = (*table)[i];
      block0 |= e.first == 0 && e.blocks > 0;
      for (u32 k = 0; k < e.blocks; ++k)
        m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, e.first + k, true);
    }
  }
  if (block0)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "DummyBlk shouldn't be programmed!");
  m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, 0, true);
  m_prog_api_p->BlockFlagsCommit();

  if (m_pattern != nullptr) m_prog_api_p->MemFree(m_pattern);
  m_pattern = nullptr;
  char* text = nullptr;
  if (m_prog_api_p->SFTextGet("MTK: Rmark pattern", &text) != 0 && text != nullptr) {
    m_pattern = text;
    dbgprintf("MTK: Rmark pattern: %s\n", m_pattern);
  } else {
    m_pattern = static_cast<char*>(m_prog_api_p->MemAlloc(sizeof REMARK_PATTERN));
    if (m_pattern == nullptr)
      ErrorRaise(ALG_ERR_NO_MEMORY, __LINE__, kFile, "Cannot allocate the re-mark pattern");
    std::memcpy(m_pattern, REMARK_PATTERN, sizeof REMARK_PATTERN);
  }
  u32 bi = 0;
  if (m_prog_api_p->SFValueGet("MTK: Rmark pattern BI", &bi) != 0) {
    m_goodBI[1] = static_cast<u16>(bi);
    dbgprintf("MTK: Rmark pattern BI: 0x%X\n", bi & 0xFFFF);
  }
  // The pattern and the indicator must share page 0 without overlap.
  if (std::strlen(m_pattern) > kBiOffset)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "MTK: Rmark pattern is longer than 512 bytes.");
  m_remarkPage.AllocateOrRaise(m_prog_api_p, m_page_sz_bytes, "Cannot allocate the re-mark page",
                               kFile, __LINE__, 0xFF);
}

void BBMgr_MTK_WCT_V310::ReadDescriptor() {
  u8 h[kHeaderBytes];
  GetImageData(0, h, kHeaderBytes, true, true);
  const u32 page_size = bbm::bytes::GetLe16(h), block_kib = bbm::bytes::GetLe16(h + 2);
  const u32 io = h[8], feature = h[9] | h[10] << 8 | h[11] << 16;
  const u32 fdm = bbm::bytes::GetLe16(h + 12), ecc = bbm::bytes::GetLe16(h + 14);
  const u32 imex = Le32(h + 16);
  dbgprintf("BBMgr_MTK_WCT_V310::Initialize() pageSize %d fdmVer %d \n",
            static_cast<int>(page_size), static_cast<int>(fdm));
  if (feature != 0 || fdm != 0x0500 || ecc != 3 || imex != 1) {
    dbgprintf("IM File is not supported. FeatureSet 0x%X FDMVer 0x%X ECCVer 0x%X IMEXVer 0x%X\n",
              feature, fdm, ecc, imex);
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "IM File is not supported");
  }
  if (page_size != m_mainarea_sz_bytes ||
      block_kib != ((m_pages_per_blk * m_mainarea_sz_bytes) >> 10) || io != m_dev_word_bits) {
    dbgprintf("IM File is unmatch with device. blockSize 0x%X pageSize 0x%X ioWidth 0x%X\n",
              block_kib, page_size, io);
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "IM File is unmatch with device");
  }
  const u32 boot_at = Le32(h + 32), image_at = Le32(h + 36), list_at = Le32(h + 40);
  const u32 boots = bbm::bytes::GetLe16(h + 44), images = bbm::bytes::GetLe16(h + 46);
  const u32 logical = NumBlocksProgGet();
  auto read_table = [&](u32 at, u32 n, std::vector<tImage>& out) {
    out.assign(n, tImage{});
    if (n == 0) return;
    std::vector<u8> raw(16u * n);
    GetImageData(at, raw.data(), static_cast<u32>(raw.size()), true, true);
    for (u32 i = 0; i < n; ++i) {
      const u8* e = &raw[16u * i];
      out[i] = {Le32(e), Le32(e + 4), Le32(e + 8), Le32(e + 12)};
      // Every block of an entry needs a place in the socket's tables.
      if (u64{out[i].first} + out[i].blocks > logical)
        ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, kImFault);
    }
  };
  read_table(boot_at, boots, m_boot);
  read_table(image_at, images, m_image);
  m_codeImageCnt = images;
  for (u32 i = 0; i < images; ++i)
    if (m_image[i].flags & kFlagFs) {
      m_codeImageCnt = i;
      break;
    }
  m_fsImageCnt = images - m_codeImageCnt;
  dbgprintf("BBMgr_MTK_WCT_V310::Initialize() m_codeImageCnt %d m_fsImageCnt %d \n",
            static_cast<int>(m_codeImageCnt), static_cast<int>(m_fsImageCnt));

  u8 c[4];
  GetImageData(list_at, c, 4, true, true);
  const u32 count = Le32(c);
  if (count > m_dev_blocks) ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, kImFault);
  m_ctrlInfo.assign(count, 0);
  if (count > 0) {
    std::vector<u8> raw(4u * count);
    GetImageData(u64{list_at} + 4, raw.data(), static_cast<u32>(raw.size()), true, true);
    for (u32 i = 0; i < count; ++i) {
      m_ctrlInfo[i] = Le32(&raw[4u * i]);
      if (m_ctrlInfo[i] >= m_dev_blocks) ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, kImFault);
    }
  }
  dbgprintf("BBMgr_MTK_WCT_V310::Initialize() m_ctrlInfo.size %d \n", static_cast<int>(count));
  dbgprintf("BBMgr_MTK_WCT_V310::Initialize() m_ctrlInfo.phyBlkIdx[0] 0x%X "
            "m_ctrlInfo.phyBlkIdx[461] 0x%X \n",
            count > 0 ? m_ctrlInfo[0] : 0u, count > 461 ? m_ctrlInfo[461] : 0u);
}

void BBMgr_MTK_WCT_V310::InitCodeData() {
  const u32 last = m_codeImageCnt - 1;
  m_uImage = -1;
  for (u32 i = 0; i < m_codeImageCnt; ++i) {
    if ((m_image[i].flags & kFlagB) && i != last)
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "B-Image is not the last code image");
    if (m_image[i].flags & kFlagU) {
      if (!(m_image[last].flags & kFlagB))
        ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "U-Image is not the last code image");
      m_uImage = static_cast<s32>(i);
    }
  }
  u8 c[4];
  GetImageData(u64{m_image[0].first} * m_pages_per_blk * m_page_sz_bytes + 20, c, 4, true, true);
  m_normalCBRBlockCount = Le32(c);
  dbgprintf("BBMgr_MTK_WCT_V310::InitCodeData() m_normalCBRBlockCount %d\n",
            static_cast<int>(m_normalCBRBlockCount));
  m_image[0].region = m_image[0].blocks;
  if (m_normalCBRBlockCount > NumBlocksProgGet() / 2 ||
      u64{m_image[0].first} + 2ull * m_normalCBRBlockCount > NumBlocksProgGet())
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, kImFault);
  m_image[0].blocks = 2 * m_normalCBRBlockCount;
}

void BBMgr_MTK_WCT_V310::InitFSData() {
  m_fs.clear();
  m_fs.resize(m_fsImageCnt);
  if (m_fsImageCnt == 0) return;
  dbgprintf("BBMgr_MTK_WCT_V310::InitFSData() Start\n");
  const u64 block_bytes = u64{m_pages_per_blk} * m_page_sz_bytes;
  const u32 block_main = m_pages_per_blk * m_mainarea_sz_bytes;
  for (u32 f = 0; f < m_fsImageCnt; ++f) {
    const tImage& img = m_image[m_codeImageCnt + f];
    const u64 end = u64{img.first} + img.blocks;
    u64 cur = img.first;
    while (cur < end) {
      auto owned = std::make_unique<FsRegion>();
      FsRegion& r = *owned;
      u8 h[kHeaderBytes];
      GetImageData(cur * block_bytes, h, kHeaderBytes, false, true);
      r.first = static_cast<u32>(cur);
      r.hdr0 = Le32(h);
      r.groups = Le32(h + 4);
      r.entries = Le32(h + 8);
      r.reserve = Le32(h + 12);
      r.counter_start = Le32(h + 20);
      r.data_bytes = Le32(h + 28);
      r.data_blocks = Ceil(r.data_bytes, block_main);
      const u64 span = u64{r.hdr0} + r.data_blocks + r.reserve;
      // Counters divide by the group count; the slots of the groups and of the reserve entries
      // lie inside the data; every entry names a group and a block of the device.
      if (span == 0 || cur + span > end || r.groups == 0 || r.groups > kMaxGroups ||
          r.data_bytes < 16 || 2ull * r.reserve > r.data_bytes - 16 || r.reserve > r.entries ||
          48ull + 4ull * r.entries > block_bytes)
        ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, kImFault);
      r.data_start = static_cast<u32>(cur + r.hdr0);
      r.map.assign(r.entries, 0);
      if (r.entries > 0) {
        std::vector<u8> raw(4u * r.entries);
        GetImageData(cur * block_bytes + 48, raw.data(), static_cast<u32>(raw.size()), false,
                     true);
        for (u32 e = 0; e < r.entries; ++e) {
          r.map[e] = Le32(&raw[4u * e]);
          if ((r.map[e] & 0xFF) >= r.groups || (r.map[e] >> 8) >= m_dev_blocks)
            ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, kImFault);
        }
      }
      for (u64 b = r.data_start; b < cur + span; ++b)
        m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, static_cast<u32>(b), true);
      for (u32 d = 0; d < 4; ++d)
        r.copy.At(d).AllocateOrRaise(m_prog_api_p, r.CopyPages(m_mainarea_sz_bytes) * m_page_sz_bytes,
                                     "Cannot allocate the region copy", kFile, __LINE__, 0xFF);
      m_fs[f].push_back(std::move(owned));
      cur += span;
    }
  }
}

void BBMgr_MTK_WCT_V310::AllocateTables() {
  const u32 logical = NumBlocksProgGet();
  for (u32 d = 0; d < 4; ++d) {
    m_used.At(d).AllocateOrRaise(m_prog_api_p, m_dev_blocks, "Cannot allocate the used map",
                                 kFile, __LINE__, 0);
    m_remap.At(d).AllocateOrRaise(m_prog_api_p, logical, "Cannot allocate the remap table",
                                  kFile, __LINE__, kUnassigned);
    m_posMap.At(d).AllocateOrRaise(m_prog_api_p, logical, "Cannot allocate the position map",
                                   kFile, __LINE__, kUnassigned);
    m_patched.At(d).AllocateOrRaise(m_prog_api_p, logical, "Cannot allocate the patch table",
                                    kFile, __LINE__, 0);
    m_out.At(d).AllocateOrRaise(m_prog_api_p, m_page_sz_bytes, "Cannot allocate the page buffer",
                                kFile, __LINE__, 0xFF);
  }
  m_work.AllocateOrRaise(m_prog_api_p, m_page_sz_bytes, "Cannot allocate the page buffer", kFile,
                         __LINE__, 0xFF);
  m_common.AllocateOrRaise(m_prog_api_p, m_page_sz_bytes, "Cannot allocate the page buffer",
                           kFile, __LINE__, 0xFF);
}

void BBMgr_MTK_WCT_V310::ClearTables() {
  for (u32 d = 0; d < 4; ++d) {
    m_used.At(d).Fill(0);
    m_remap.At(d).Fill(kUnassigned);
    m_posMap.At(d).Fill(kUnassigned);
    m_patched.At(d).Fill(0);
    m_out.At(d).Fill(0xFF);
    m_bootRec[d].clear();
    m_codeRec[d].clear();
  }
}

void BBMgr_MTK_WCT_V310::NewDevicesNotify() {
  BadBlockMgr::NewDevicesNotify();
  ClearTables();
}

// ---------------------------------------------------------------- translation

void BBMgr_MTK_WCT_V310::BlockNumTranslate(u32 logical, u32 phys[4]) {
  for (u32 d = 0; d < 4; ++d) {
    const u32 v = logical < m_remap.At(d).Size() ? m_remap[d][logical] : kUnassigned;
    if (v == kUnassigned) {
      dbgprintf("unused %d blk has called\n", static_cast<int>(logical));
      phys[d] = m_dev_blocks - 1;
    } else {
      phys[d] = v;
    }
  }
}

void BBMgr_MTK_WCT_V310::BlockNumTranslate(u32 logical, u32 phys[4], u32) {
  BlockNumTranslate(logical, phys);
}

// ---------------------------------------------------------------- remapping

bool BBMgr_MTK_WCT_V310::FailDut(u32 d, bool with_text) {
  if (with_text)
    return bbm::FailSocketF(m_prog_api_p, d, 0, 1, "Not enough blocks on SKT %d \n",
                            static_cast<int>(SocketNumChange(d + 1)));
  return m_prog_api_p->DutFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << d), 0, 1) == 0;
}

bool BBMgr_MTK_WCT_V310::FailMapping(u32 d, bool& stop) {
  stop = FailDut(d, true);
  return false;
}

bool BBMgr_MTK_WCT_V310::BadBlockOverNum(u32 d, const tImage& e, bool& stop) {
  if (e.region == 0) return false;
  u32 marked = 0;
  for (u32 k = 0; k < e.blocks; ++k)
    if (e.first + k < m_dev_blocks && m_used[d][e.first + k]) ++marked;
  if (marked <= e.region) return false;
  stop = FailDut(d, true);
  return true;
}

bool BBMgr_MTK_WCT_V310::MapBoot(u32 d, bool& stop) {
  const u32 p = m_pages_per_blk, list_n = static_cast<u32>(m_ctrlInfo.size());
  u8* used = m_used[d];
  u32 j = 0;
  for (u32 i = 0; i < m_boot.size(); ++i) {
    const tImage& e = m_boot[i];
    if (BadBlockOverNum(d, e, stop)) return false;
    const u32 start_j = j;
    for (u32 k = 0; k < e.blocks; ++k) {
      u32 b;
      if (i == 0) {
        while (j < m_dev_blocks && used[j]) ++j;
        if (j >= m_dev_blocks) return FailMapping(d, stop);
        b = j;
      } else {
        while (j < list_n && used[m_ctrlInfo[j]]) ++j;
        if (j >= list_n) return FailMapping(d, stop);
        b = m_ctrlInfo[j];
      }
      m_remap[d][e.first + k] = b;
      m_posMap[d][e.first + k] = j;
      ++j;
    }
    if (i == 0 && e.blocks > 0) {
      const auto it = std::find(m_ctrlInfo.begin(), m_ctrlInfo.end(),
                                m_remap[d][e.first + e.blocks - 1]);
      if (it != m_ctrlInfo.end()) j = static_cast<u32>(it - m_ctrlInfo.begin()) + 1;
    }
    Record r;
    r.start = i == 0 ? e.first * p : (e.blocks > 0 ? m_posMap[d][e.first] : start_j) * p;
    r.used_end = j * p - 1;
    r.end = e.region != 0 ? r.start + e.region * p : j * p;
    m_bootRec[d].push_back(r);
    j = r.end / p;
  }
  return true;
}

bool BBMgr_MTK_WCT_V310::MapCode(u32 d, bool& stop) {
  if (m_codeImageCnt == 0) return true;
  const u32 p = m_pages_per_blk, list_n = static_cast<u32>(m_ctrlInfo.size());
  const u8* used = m_used[d];
  u32* remap = m_remap[d];
  u32* pos = m_posMap[d];
  const u32 e = m_boot.empty() ? 0 : m_bootRec[d].empty() ? 0 : m_bootRec[d].back().end / p;
  if (m_image[0].region == 0 || m_image[0].blocks == 0)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Invalid mImage[0] blocks");
  m_listAnchor[d] = {e - 1, e, e + m_image[0].region - 1};
  u32 j = e;
  for (u32 i = 0; i < m_codeImageCnt; ++i) {
    const tImage& img = m_image[i];
    if (BadBlockOverNum(d, img, stop)) return false;
    u64 second = u64{e} + 2ull * m_normalCBRBlockCount;
    for (u32 k = 0; k < img.blocks; ++k) {
      const u32 l = img.first + k;
      if (i == 0) {
        if (j >= list_n) return FailMapping(d, stop);
        u32 b = m_ctrlInfo[j];
        if (used[b]) {
          while (second < list_n && used[m_ctrlInfo[second]]) ++second;
          if (second >= list_n) return FailMapping(d, stop);
          b = m_ctrlInfo[second++];
        }
        remap[l] = b;
      } else {
        while (j < list_n && used[m_ctrlInfo[j]]) ++j;
        if (j >= list_n) return FailMapping(d, stop);
        remap[l] = m_ctrlInfo[j];
      }
      pos[l] = j;
      ++j;
      if ((img.flags & kFlagRotate) && k > 0) {
        std::swap(remap[l], remap[img.first]);
        std::swap(pos[l], pos[img.first]);
      }
    }
    if (i == 0) j = static_cast<u32>(std::min<u64>(second, 0xFFFFFFFFu));
    Record r;
    r.start = i == 0 ? e * p : m_codeRec[d].back().end + 1;
    r.used_end = j * p - 1;
    r.end = img.region != 0 ? r.start + img.region * p - 1 : j * p - 1;
    m_codeRec[d].push_back(r);
    j = (r.end + 1) / p;
  }
  return true;
}

bool BBMgr_MTK_WCT_V310::MapFs(u32 d, bool& stop) {
  if (m_fsImageCnt == 0) return true;
  dbgprintf("BBMgr_MTK_WCT_V310::MakeFSRemapTable() dut %d Start...\n", static_cast<int>(d));
  const u8* used = m_used[d];
  u32* remap = m_remap[d];
  const u64 block_bytes = u64{m_pages_per_blk} * m_page_sz_bytes;
  const u32 block_main = m_pages_per_blk * m_mainarea_sz_bytes;
  for (auto& regions : m_fs) {
    for (auto& owned : regions) {
      FsRegion& r = *owned;
      u8* copy = r.copy[d];
      GetImageData(r.data_start * block_bytes, copy, r.copy.At(d).Size(), false, false);
      std::vector<u32> counter(r.groups, r.counter_start);
      const u32 G = r.groups, E = r.entries, D = r.data_bytes, N = r.data_blocks;
      auto block_of = [&](u32 c) { return r.map[c] >> 8; };
      auto group_of = [&](u32 c) { return r.map[c] & 0xFF; };
      bool patched = false;
      for (u32 e = 0; e < r.reserve; ++e) {
        const u32 g = group_of(e);
        u32 b = block_of(e);
        if (used[b]) {
          u32 c = counter[g];
          while (c < E && (group_of(c) != g || used[block_of(c)])) ++c;
          if (c >= E) return FailMapping(d, stop);
          b = block_of(c);
          PutCopy16(copy, 2 * e, c / G);
          PutCopy16(copy, D - 16 + 2 * g, c / G + 1);
          counter[g] = c + 1;
          patched = true;
        }
        remap[r.data_start + N + e] = b;
      }
      if (patched)
        for (u32 n = 0; n < N; ++n)
          m_patched[d][r.data_start + n] = std::min(block_main, D - n * block_main);
      s64 c = static_cast<s64>(E) - 1;
      for (u32 n = 0; n < N; ++n) {
        while (c >= static_cast<s64>(counter[0]) &&
               (group_of(static_cast<u32>(c)) != 0 || used[block_of(static_cast<u32>(c))]))
          --c;
        if (c < static_cast<s64>(counter[0])) return FailMapping(d, stop);
        remap[r.data_start + n] = block_of(static_cast<u32>(c--));
      }
    }
  }
  return true;
}

bool BBMgr_MTK_WCT_V310::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  ClearTables();
  for (u32 d = 0; d < 4; ++d) {
    u8* used = m_used[d];
    for (const auto& entry : bbm::BadList::Of(*this, d))
      if (entry.dwBadBlk < m_dev_blocks) used[entry.dwBadBlk] = 1;
    u32 top = m_dev_blocks;
    while (top > 0 && used[top - 1]) --top;
    if (top == 0) {
      if (FailDut(d, false)) return true;
      continue;
    }
    used[top - 1] = 1;
    m_remap[d][0] = top - 1;
    // A socket failed in one step is not mapped further.
    bool stop = false;
    if (!MapBoot(d, stop) || !MapCode(d, stop) || !MapFs(d, stop)) {
      if (stop) return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------- re-mark detection

int BBMgr_MTK_WCT_V310::BB_InitialHandleBBMark() {
  // A pass cut short must not leave an earlier device's results behind.
  for (auto& c : m_check) c.Fill(0);
  return BadBlockMgr::BB_InitialHandleBBMark();
}

int BBMgr_MTK_WCT_V310::BB_MarkQueryPage(int index, int, int& page, u16* expect, u16* mask) {
  const u32 i = static_cast<u32>(index) % 2;
  page = index / 2;
  for (u32 k = 0; k < m_total_size; ++k) mask[k] = 0xFFFF;
  if (m_dev_word_size == 1) {
    expect[kBiOffset] = m_goodBI[i] & 0xFF;
    expect[kBiOffset + 1] = m_goodBI[i] >> 8;
    mask[kBiOffset] = 0xFF00;
    mask[kBiOffset + 1] = 0xFF00;
  } else if (m_dev_word_size == 2) {
    expect[kBiOffset / 2] = m_goodBI[i];
    mask[kBiOffset / 2] = 0;
  } else {
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Unsupported data width");
  }
  return 1;
}

u16 BBMgr_MTK_WCT_V310::BB_MarkAnalyzePageResult(int index, int block, u16* result) {
  if (block < 0 || static_cast<u32>(block) >= m_dev_blocks)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Parament Error");
  u16 differ;
  if (m_dev_word_size == 1)
    differ = result[kBiOffset] & result[kBiOffset + 1];
  else if (m_dev_word_size == 2)
    differ = result[kBiOffset / 2];
  else
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Unsupported data width");
  differ &= 0xF;
  m_check[static_cast<u32>(index) % 2][static_cast<u32>(block)] = static_cast<u8>(differ);
  return differ;
}

bool BBMgr_MTK_WCT_V310::BB_GetBadBlockInfo(u8* info) {
  if (m_check[0].Empty() || m_check[1].Empty()) return false;
  bool failed = false;
  u8 active = 0, fresh = 0, remarked = 0;
  for (u32 d = 0; d < 4; ++d) {
    const int socket = static_cast<int>(SocketNumChange(d + 1));
    if (m_prog_api_p->SocketStateGet(socket) != 1) {
      dbgprintf("Socket %d is not active !\n", socket);
      continue;
    }
    active |= static_cast<u8>(1u << d);
    const u8 bit = static_cast<u8>(1u << d);
    bool found = false;
    for (u32 b = m_dev_blocks; b-- > 0;) {
      if (!(m_check[0][b] & bit)) {
        fresh |= bit;
        failed = true;
        found = true;
        break;
      }
      if (!(m_check[1][b] & bit)) {
        m_check[0][b] = static_cast<u8>(m_check[0][b] & ~bit);
        remarked |= bit;
        found = true;
        break;
      }
    }
    if (!found) {
      char text[128];
      std::snprintf(text, sizeof text,
                    "BBMgr_MTK_WCT_V310::BB_GetBadBlockInfo BI != 0xFFFF && BI != 0x1234 on "
                    "socket %d\n",
                    socket);
      m_prog_api_p->EvtLogPost(text);
      failed = true;
    }
  }
  if (!failed) std::memcpy(info, m_check[0].Get(), m_dev_blocks);
  for (u32 d = 0; d < 4; ++d)
    if ((active & (1u << d)) && !((fresh | remarked) & (1u << d)))
      dbgprintf("we are exception here,Exception of disable re-program socket %d\n",
                static_cast<int>(d));
  if (fresh != 0 && remarked != 0) {
    char text[64];
    std::snprintf(text, sizeof text, "BYTE %d will to disable re-program ones\n", remarked);
    m_prog_api_p->EvtLogPost(text);
    if (m_prog_api_p->DutFailReport(AlgorithmTypes::PROGRAM, remarked, 0, 1) == 0)
      dbgprintf("Exception\n ");
  }
  return !failed;
}

// ---------------------------------------------------------------- pages

void BBMgr_MTK_WCT_V310::Interleave(const u8* src, u8* dst) const {
  for (u32 s = 0; s < m_page_sz_bytes / kSector; ++s) {
    std::memcpy(dst + kSector * s, src + kSectorData * s, kSectorData);
    std::memcpy(dst + kSector * s + kSectorData, src + m_mainarea_sz_bytes + kSectorSpare * s,
                kSectorSpare);
  }
}

void BBMgr_MTK_WCT_V310::PatchBrlyt(u32 d, u8* page) const {
  const auto& rec = m_bootRec[d];
  if (rec.size() != m_boot.size()) return;  // the socket failed before its boot map was done
  if (rec.size() >= 2) Put32(page, 12, rec[1].start);
  Put32(page, 16, rec.back().end);
  for (u32 r = 1; r < rec.size() && 20 * r + 16 <= m_mainarea_sz_bytes; ++r) {
    Put32(page, 20 * r + 8, rec[r].start);
    Put32(page, 20 * r + 12, rec[r].end);
  }
}

void BBMgr_MTK_WCT_V310::PatchList(u32 d, u8* page) const {
  const auto& a = m_listAnchor[d];
  Put32(page, 20, a[0]);
  Put32(page, 24, a[1]);
  Put32(page, 28, a[2]);
  const auto& rec = m_codeRec[d];
  const u32 n = m_codeImageCnt - ((m_image[m_codeImageCnt - 1].flags & kFlagB) ? 1 : 0);
  for (u32 i = 1; i < n && i < rec.size() && 16 * i + 44 <= m_mainarea_sz_bytes; ++i) {
    if (static_cast<s32>(i) == m_uImage) continue;
    Put32(page, 16 * i + 36, rec[i].start);
    Put32(page, 16 * i + 40, rec[i].end);
  }
}

void BBMgr_MTK_WCT_V310::PatchSpace(u32 d, u8* page) const {
  const auto& rec = m_codeRec[d];
  const u32 p = m_pages_per_blk;
  const u32 last = m_codeImageCnt - 1;
  const bool b_last = (m_image[last].flags & kFlagB) != 0;
  auto word = [&](u32 w, u32 v) { Put32(page, 4 * w, v); };
  if (m_uImage >= 0 && static_cast<u32>(m_uImage) < rec.size()) {
    word(32, rec[m_uImage].start / p);
    word(33, rec[m_uImage].used_end / p);
  } else {
    word(32, kUnassigned);
    word(33, kUnassigned);
  }
  if (b_last && last < rec.size()) {
    word(34, rec[last].start / p);
    word(35, rec[last].used_end / p);
  } else {
    word(34, kUnassigned);
    word(35, kUnassigned);
  }
  for (u32 j = 0; j < 20; ++j) {
    const u32 i = j + 1;
    if (i >= m_codeImageCnt || i >= rec.size()) break;
    if ((m_image[i].flags & (kFlagB | kFlagU)) != 0) continue;
    const u32 w = j < 10 ? 2 + 3 * j : 6 + 3 * j;
    const u32 start = rec[i].start / p, used = rec[i].used_end / p;
    word(w, start);
    word(w + 1, used);
    word(w + 2, m_image[i].region != 0 ? m_image[i].region + start - 1 : used);
  }
  // Checksum of words 0 .. 66, read in the device's byte order.
  const u32 x = m_dev_word_size == 2 ? 1 : 0;
  u32 sum = 0;
  for (u32 w = 0; w < 67; ++w) {
    u32 v = 0;
    for (u32 i = 0; i < 4; ++i) v |= u32{page[(4 * w + i) ^ x]} << (8 * i);
    sum += v;
  }
  word(67, sum);
}

bool BBMgr_MTK_WCT_V310::PatchTable(u32 d, const tImage& img, u32 q, u8* page) const {
  const u32 n = m_mainarea_sz_bytes / 4;
  if (u64{q} * n >= img.blocks) return false;
  const u32 size = m_posMap.At(d).Size();
  for (u32 e = q * n; e < img.blocks && e < (q + 1) * n; ++e) {
    const u32 l = img.first + 1 + e;
    Put32(page, 4 * (e - q * n), l < size ? m_posMap[d][l] : kUnassigned);
  }
  return true;
}

const BBMgr_MTK_WCT_V310::FsRegion* BBMgr_MTK_WCT_V310::FindRegion(u32 block) const {
  for (u32 f = 0; f < m_fs.size(); ++f) {
    const tImage& img = m_image[m_codeImageCnt + f];
    if (block < img.first || block >= img.first + img.blocks) continue;
    for (u32 r = 0; r < m_fs[f].size(); ++r) {
      const FsRegion& reg = *m_fs[f][r];
      if (block >= reg.data_start && block < reg.data_start + reg.data_blocks) {
        dbgprintf("PageDataGet disk %d region %d\n", static_cast<int>(f), static_cast<int>(r));
        return &reg;
      }
    }
  }
  return nullptr;
}

void BBMgr_MTK_WCT_V310::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                     ImagePageInfo& window) {
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  mode = DATA_MODE_COMMON;
  const u8* image = data[0];
  if (block == 0) {
    // The re-mark block: the pattern and the re-mark indicator in page 0, no computed parity.
    u8* buf = m_remarkPage.Get();
    std::memset(buf, 0xFF, m_page_sz_bytes);
    if (page == 0) {
      const u32 len = static_cast<u32>(std::strlen(m_pattern));
      std::memcpy(buf, m_pattern, len);
      if (m_dev_word_size == 2) bbm::bytes::SwapPairs(buf, len + (len & 1));
      // Little-endian in the device's byte order: bus word 256 reads the indicator.
      const u32 x = m_dev_word_size == 2 ? 1 : 0;
      buf[kBiOffset ^ x] = static_cast<u8>(m_goodBI[1]);
      buf[(kBiOffset + 1) ^ x] = static_cast<u8>(m_goodBI[1] >> 8);
    }
    for (u32 d = 0; d < 4; ++d) data[d] = buf;
    return;
  }
  Interleave(image, m_common.Get());
  const u32 p_bytes = m_page_sz_bytes;
  bool any = false;
  for (u32 d = 0; d < 4; ++d) {
    u8* work = m_work.Get();
    bool copied = false, changed = false;
    auto take = [&] {
      if (!copied) std::memcpy(work, image, p_bytes);
      copied = true;
    };
    if (!m_boot.empty() && m_boot[0].blocks > 0 && block == m_boot[0].first) {
      if (page == 1) {
        take();
        PatchBrlyt(d, work);
        changed = true;
      }
    } else if (m_codeImageCnt > 0 && block == m_image[0].first) {
      if (page == 0 || page == 2 || page == 3) {
        take();
        if (page == 0) Put32(work, 64, m_listAnchor[d][1]);
        if (page == 2) PatchList(d, work);
        if (page == 3) PatchSpace(d, work);
        changed = true;
      }
    }
    for (u32 j = 1; j < m_codeImageCnt; ++j) {
      const tImage& img = m_image[j];
      if (!(img.flags & (kFlagTable | kFlagRotate)) || block != img.first) continue;
      const bool after0 = (img.flags & kFlagTablePage1) != 0;
      if (after0 && page == 0) continue;
      take();
      if (PatchTable(d, img, after0 ? page - 1 : page, work)) changed = true;
    }
    const u32 bytes = block < m_patched.At(d).Size() ? m_patched[d][block] : 0;
    if (bytes != 0 && page < Ceil(bytes, m_mainarea_sz_bytes)) {
      const FsRegion* r = FindRegion(block);
      if (r == nullptr || r->copy[d] == nullptr)
        ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Algo logic error!.\n");
      const u64 at = (u64{block - r->data_start} * m_pages_per_blk + page) * p_bytes;
      if (at + p_bytes > r->copy.At(d).Size())
        ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Algo logic error!.\n");
      std::memcpy(work, r->copy[d] + at, p_bytes);
      copied = true;
      changed = true;
    }
    if (!changed) {
      data[d] = m_common.Get();
      continue;
    }
    u8* out = m_out[d];
    Interleave(work, out);
    for (u32 s = 0; s < p_bytes / kSector; ++s) {
      u8* sector = out + kSector * s;
      if (m_dev_word_size == 2) bbm::bytes::SwapPairs(sector, kSector);
      ecc::make_ecc_512_4bit_v31(sector);
      if (m_dev_word_size == 2) bbm::bytes::SwapPairs(sector, kSector);
    }
    data[d] = out;
    any = true;
  }
  if (any) mode = DATA_MODE_PER_DUT;
}

BB_SCHEME_REGISTER(0xE8, "MTK WCT/SE2/CS5 Style V310", "BBMgr_MTK_WCT_V310",
                   &BadBlockMgr::New<BBMgr_MTK_WCT_V310>);
