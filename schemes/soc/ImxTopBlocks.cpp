#include "schemes/soc/ImxTopBlocks.h"

#include <cstring>

#include "bbm/BadList.h"
#include "bbm/ByteOrder.h"
#include "ecc/IMX51_BCH.h"
#include "ecc/IMX_NFC_Hamming.h"
#include "platform/debug.h"

namespace {
constexpr const char* kNoMaps = "Cannot allocate the block maps";
constexpr const char* kNoWorkSpace = "Work space too small for the DPS block";
}  // namespace

// ---------------------------------------------------------------- ImxTopBlockScheme

ImxTopBlockScheme::ImxTopBlockScheme(const BB_SCHEME_PARAMS& p, const TopForm& form)
    : BBMgr_Skip(p),
      m_MainBytes(m_page_size * m_dev_word_size),
      m_SpareBytes(m_spare_size * m_dev_word_size),
      m_PageBytes(m_MainBytes + m_SpareBytes),
      m_BlockBytes(m_PageBytes * m_pages_per_blk),
      m_top(form) {}

void ImxTopBlockScheme::BlockNumTranslate(u32 logical, u32 phys[4]) {
  for (u32 d = 0; d < kMaxSockets; ++d) phys[d] = MapAt(d, logical);
}

void ImxTopBlockScheme::AllocateMaps() {
  for (u32 d = 0; d < kMaxSockets; ++d)
    if (m_BlockMap[d] == nullptr)
      m_BlockMap.At(d).AllocateOrRaise(m_prog_api_p, m_dev_blocks, kNoMaps, m_top.file, __LINE__,
                                       NO_BLOCK);
}

bool ImxTopBlockScheme::MapBlocks(u32 last_image) {
  const u32 dev = m_dev_blocks;
  const u32 image = ImageBlocks();
  const u32 top = m_top.top_blocks < dev ? m_top.top_blocks : dev;
  for (u32 d = 0; d < kMaxSockets; ++d)
    if (m_BlockMap[d] != nullptr) m_BlockMap.At(d).Fill(NO_BLOCK);
  u32 phys[4];
  for (u32 l = 0; l < image; ++l) {
    BBMgr_Skip::BlockNumTranslate(l, phys, 0);
    for (u32 d = 0; d < kMaxSockets; ++d)
      if (u32* map = m_BlockMap[d]) map[l] = phys[d];
  }
  bool stop = false;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    u32* map = m_BlockMap[d];
    if (map == nullptr) continue;
    const bbm::BadList list = bbm::BadList::Of(*this, d);
    bool clash = false;
    for (u32 m = 0; m < top; ++m) {
      const u64 b = list.SkipBelow(dev, m + 1);
      map[dev - 1 - m] = b == bbm::kNoGood ? NO_BLOCK : static_cast<u32>(b);
      if (b == bbm::kNoGood) clash = true;
    }
    // A top block never takes a block that receives image data.
    const u32 lowest_top = map[dev - top];
    if (last_image != NO_BLOCK && last_image < image && map[last_image] != NO_BLOCK &&
        lowest_top <= map[last_image])
      clash = true;
    if (clash && bbm::FailSocketF(m_prog_api_p, d, 0, 1, m_top.clash_text,
                                  static_cast<int>(SocketNumChange(d + 1))))
      stop = true;
  }
  return stop;
}

// ---------------------------------------------------------------- ImxDpsScheme

ImxDpsScheme::ImxDpsScheme(const BB_SCHEME_PARAMS& p, const DpsForm& form)
    : ImxTopBlockScheme(p, form.top), m_dps(form) {}

u8* ImxDpsScheme::Copy(u32 dut) const {
  return m_WorkSpace == nullptr ? nullptr
                                : m_WorkSpace + static_cast<size_t>(AreaBytes()) * (dut + 1);
}

void ImxDpsScheme::DpsInitialize() {
  AllocateMaps();
  SelectBlocks();
  FetchDps();
  ReadRecords();
}

void ImxDpsScheme::SelectBlocks() {
  const u32 dev = m_dev_blocks;
  const u32 image = ImageBlocks();
  const u32 first_dps = dev >= 4 ? dev - 4 : 0;
  for (u32 i = 0; i < dev; ++i) {
    if (m_dps.select == SELECT_EVERY_BLOCK) {
      m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, i, i + 4 < image || i >= first_dps);
    } else if (i + 4 > image && i < first_dps) {
      m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, i, false);
    } else if (i > first_dps) {
      m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, i, true);
    }
  }
  m_prog_api_p->BlockFlagsCommit();
}

void ImxDpsScheme::FetchDps() {
  void* area = nullptr;
  const u32 size = m_prog_api_p->WorkSpaceGet(&area);
  const u64 need = 5ull * AreaBytes();
  if (area == nullptr || size < need)
    m_prog_api_p->ExceptionRaise(ALG_ERR_NO_MEMORY, __LINE__, m_top.file, kNoWorkSpace);
  m_WorkSpace = static_cast<u8*>(area);
  const u64 offset = static_cast<u64>(m_BlockBytes) * (m_dev_blocks - 4);
  u32 got = 0;
  if (offset <= 0xFFFFFFFFu) {
    u8* dst = m_WorkSpace;
    got = m_prog_api_p->ImageBufGet(static_cast<u32>(offset), &dst, AreaBytes());
  }
  // An image that ends before the DPS area holds no DPS.
  if (got < AreaBytes() || bbm::bytes::GetLe32(m_WorkSpace) != kSignature) {
    if (m_dps.signature_log != nullptr) m_prog_api_p->EvtLogPost(m_dps.signature_log);
    if (m_dps.signature_trace != nullptr) dbgprintf("%s", m_dps.signature_trace);
    m_prog_api_p->ExceptionRaise(ALG_ERR_RANGE, __LINE__, m_top.file, nullptr);
  }
}

void ImxDpsScheme::ReadRecords() {
  for (u32 j = 0; j < kRecords; ++j) {
    const u32 r = RecordOffset(j);
    m_DpsRecord[j] = {bbm::bytes::GetLe32(m_WorkSpace + r + 4),
                      bbm::bytes::GetLe32(m_WorkSpace + r + 8)};
    // The maps have no entry for a block beyond the device.
    if (m_DpsRecord[j].flag != kRecordUnused && m_DpsRecord[j].block >= m_dev_blocks)
      m_prog_api_p->ExceptionRaise(ALG_ERR_GENERAL, __LINE__, m_top.file,
                                   "DPS record block exceeds device size.");
  }
}

void ImxDpsScheme::NewDevicesNotify() {
  BadBlockMgr::NewDevicesNotify();
  if (m_WorkSpace == nullptr) return;
  for (u32 d = 0; d < kMaxSockets; ++d) std::memcpy(Copy(d), m_WorkSpace, AreaBytes());
}

bool ImxDpsScheme::DpsBadBlocksReadNotify(u32 last_image) {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  const bool stop = MapBlocks(last_image);
  if (m_WorkSpace != nullptr)
    for (u32 d = 0; d < kMaxSockets; ++d)
      if (m_BlockMap[d] != nullptr) PatchCopy(d);
  return stop;
}

void ImxDpsScheme::PatchCopy(u32 dut) {
  u8* c = Copy(dut);
  for (const Field& f : m_dps.fixed) bbm::bytes::PutLe32(c + f.offset, f.value);
  bbm::bytes::PutLe32(c + 52, MapAt(dut, FirstFreeLogical()));
  bbm::bytes::PutLe32(c + 68, bbm::BadList::Of(*this, dut).Count());
  for (u32 j = 0; j < kRecords; ++j)
    if (m_DpsRecord[j].flag != kRecordUnused)
      bbm::bytes::PutLe32(c + RecordOffset(j) + 8, MapAt(dut, m_DpsRecord[j].block));
  if (m_dps.ecc != nullptr) m_dps.ecc(c, m_PageBytes);
}

bool ImxDpsScheme::DpsPageData(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4]) const {
  if (m_WorkSpace == nullptr || block + 4 < m_dev_blocks || block >= m_dev_blocks ||
      page >= m_dps.area_pages)
    return false;
  mode = DATA_MODE_PER_DUT;
  for (u32 d = 0; d < kMaxSockets; ++d) data[d] = Copy(d) + static_cast<size_t>(page) * m_PageBytes;
  return true;
}

// ---------------------------------------------------------------- check bytes

namespace imxdps {

void Mx31Ecc(u8* area, u32 page_bytes) {
  const u32 stride = page_bytes / 4;
  for (u32 n = 0; n < 12; ++n) {
    u8* s = area + static_cast<size_t>(n) * stride;
    const u32 main = ecc::make_ecc_512byte(s);
    const u32 spare = ecc::make_ecc_3byte(s + 512);
    bbm::bytes::PutField(s + 518, main, 3, false);
    bbm::bytes::PutLe16(s + 521, spare);
  }
}

void Mx51SectorEcc(u8* sector) {
  u8 out[16];
  ecc::ECC_Skip_MX51_14BYTE(sector, out);
  std::memcpy(sector + 524, out, 14);
}

void Mx51Ecc(u8* area, u32) {
  for (u32 s = 0; s < 2; ++s) Mx51SectorEcc(area + 538 * s);
}

}  // namespace imxdps
