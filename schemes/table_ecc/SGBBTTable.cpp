#include "schemes/table_ecc/SGBBTTable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bbm/ByteOrder.h"
#include "ecc/BCHEncoder.h"
#include "ecc/hamming.h"
#include "host/LM_Phapi.h"

namespace {

constexpr u32 kImagesPerDut = 4;

// Parity of the bits whose bit address (8 x i + b) has an even number of ones in bits 2..10,
// that is where the weight of i plus bit 2 of b is even: the low nibble of bytes of even-weight
// index, the high nibble of the others.
bool EvenWeightTerm(const u8* data, u32 n) {
  u8 even = 0, odd = 0;
  for (u32 i = 0; i < n; ++i) {
    if (__builtin_parity(i))
      odd ^= data[i];
    else
      even ^= data[i];
  }
  return ecc::Parity8(even & 0x0F) != ecc::Parity8(odd & 0xF0);
}

}  // namespace

SGBBTTable::SGBBTTable(BadBlockMgr& mgr, const Options& options) : m_mgr(mgr), m_opt(options) {}

void SGBBTTable::CheckGeometry(const BadBlockMgr& mgr, const char* file, u16 line) {
  // The page images are 2112 bytes whatever the bus: only 2048 + 64 bytes on an 8-bit bus fit.
  if (mgr.m_dev_word_bits != 8 || mgr.m_mainarea_sz_bytes != kMainBytes ||
      mgr.m_spare_sz_bytes != kSpareBytes) {
    mgr.m_prog_api_p->ExceptionRaise(ALG_ERR_GENERAL, line, file, kGeometryText);
    std::abort();
  }
}

void SGBBTTable::CheckMapSize() {
  const u32 map_bytes = 2 * m_mgr.m_dev_blocks / 8;
  if (map_bytes <= m_mgr.m_mainarea_sz_bytes) return;
  char text[128];
  std::snprintf(text, sizeof text,
                "Current only support BBT 1 page,Device block is %d, page main area size is %d\n",
                static_cast<int>(m_mgr.m_dev_blocks), static_cast<int>(m_mgr.m_mainarea_sz_bytes));
  FlashProgAPI* api = m_mgr.m_prog_api_p;
  api->EvtLogPost(text);
  api->ExceptionRaise(ALG_ERR_GENERAL, __LINE__, m_opt.file, text);
  std::abort();
}

void SGBBTTable::AttachWorkSpace(const char* text) {
  void* area = nullptr;
  const u32 size = m_mgr.m_prog_api_p->WorkSpaceGet(&area);
  if (size < kWorkSpaceBytes || area == nullptr) {
    m_ws = nullptr;
    m_mgr.m_prog_api_p->ExceptionRaise(ALG_ERR_NO_MEMORY, __LINE__, m_opt.file, text);
    std::abort();
  }
  m_ws = static_cast<u8*>(area);
}

u8* SGBBTTable::Image(u32 dut, u32 copy, u32 page) const {
  if (m_ws == nullptr) return nullptr;
  return m_ws + (kImagesPerDut * dut + 2 * copy + page) * kPageBytes;
}

void SGBBTTable::Preset() {
  if (m_ws == nullptr) return;
  for (u32 d = 0; d < 4; ++d)
    for (u32 copy = 0; copy < 2; ++copy) {
      u8* header = Image(d, copy, 0);
      std::memset(header, 0xFF, 2 * kPageBytes);
      std::memset(header, 0x00, m_opt.header_zero);
    }
}

bbm::TablePair SGBBTTable::Place(u32 dut) const {
  return bbm::PlaceTablePair(bbm::BadList::Of(m_mgr, dut), m_mgr.m_dev_blocks - 1);
}

bool SGBBTTable::Enter(u32 dut, u32* map, const std::function<bool(u32)>& is_data, bool failed) {
  const u32 dev = m_mgr.m_dev_blocks;
  const bbm::TablePair pair = Place(dut);
  const u64 blocks[2] = {pair.main, pair.mirror};
  bool clash = !pair.Placed();
  for (u32 copy = 0; copy < 2; ++copy) {
    const u32 logical = dev - 1 - copy;
    map[logical] = blocks[copy] == bbm::kNoGood ? 0xFFFFFFFFu : static_cast<u32>(blocks[copy]);
  }
  // A table copy never goes onto a block that receives image data.
  for (u32 l = 0; l + 2 < dev && !clash; ++l)
    clash = is_data(l) && (map[l] == pair.main || map[l] == pair.mirror);
  if (!clash || failed) return false;
  return bbm::FailSocketF(m_mgr.m_prog_api_p, dut, 0, 1,
                          "No block for the bad block table on DUT%d \n",
                          static_cast<int>(BadBlockMgr::SocketNumChange(dut + 1)));
}

bool SGBBTTable::PageData(u32 block, u32 page, u32 pages, BadBlockMgr::DATA_MODE_E& mode,
                          u8* data[4]) const {
  const u32 dev = m_mgr.m_dev_blocks;
  if ((block != dev - 1 && block != dev - 2) || page >= pages || m_ws == nullptr) return false;
  mode = BadBlockMgr::DATA_MODE_PER_DUT;
  for (u32 d = 0; d < 4; ++d) data[d] = Image(d, dev - 1 - block, page % 2);
  return true;
}

u32 SGBBTTable::MapLength() const {
  return m_opt.map_length == MAP_LENGTH_512 ? 512 : 2 * m_mgr.m_dev_blocks / 8;
}

void SGBBTTable::Build(u32 dut, ECC_E ecc) {
  if (m_ws == nullptr) return;
  const bbm::BadList list = bbm::BadList::Of(m_mgr, dut);
  for (u32 copy = 0; copy < 2; ++copy) {
    u8* header = Image(dut, copy, 0);
    std::memcpy(header, kSignature, sizeof kSignature);
    bbm::bytes::PutLe32(header + 4, 0);
    bbm::bytes::PutLe32(header + 8, copy);
    bbm::bytes::PutLe32(header + 12, MapLength());
    bbm::bytes::PutLe32(header + 16, list.Count());
    u8* map = Image(dut, copy, 1);
    for (const auto& e : list) {
      const u32 b = e.dwBadBlk;
      if (b / 4 < kMainBytes) map[b / 4] = static_cast<u8>(map[b / 4] & ~(3u << (2 * (b % 4))));
    }
  }
  for (u32 i = 0; i < kImagesPerDut; ++i) {
    u8* page = m_ws + (kImagesPerDut * dut + i) * kPageBytes;
    if (ecc == ECC_HAMMING16) {
      for (u32 s = 0; s < 8; ++s) {
        u16 code = 0;
        NAND_m_Ecc1Calculate(page + s * (kMainBytes / 8), &code, 256);
        bbm::bytes::PutLe16(page + kMainBytes + 2 * s, code);
      }
    } else if (ecc == ECC_BCH_SECTORS) {
      GenEccReConstruct(page);
    }
  }
}

void SGBBTTable::NAND_m_Ecc1Calculate(const u8* data, u16* code, u32 length) {
  for (u32 at = 0; at + 256 <= length; at += 256, ++code) {
    const u8* chunk = data + at;
    const ecc::HammingTerms t = ecc::HammingParityTerms(chunk, 256);
    u32 c = t.BitAddressXor() & 0x7FF;
    c |= u32{t.CP(0, false)} << 12 | u32{t.CP(1, false)} << 13;
    c |= u32{EvenWeightTerm(chunk, 256)} << 15;
    *code = static_cast<u16>(c);
  }
}

void SGBBTTable::GenEccReConstruct(u8* page) {
  std::memmove(page + kSectorBytes + kParityBytes, page + kSectorBytes, kSectorBytes);
  ecc::Ecc_bch_1kIn_Out32Byte(page, page + kSectorBytes);
  u8* second = page + kSectorBytes + kParityBytes;
  ecc::Ecc_bch_1kIn_Out32Byte(second, second + kSectorBytes);
}

bool SGBBTTable::QueryPage(const BadBlockMgr& mgr, int index, int& block, int& page) {
  if (index < 0 || index > 3) return false;
  block = static_cast<int>(mgr.m_dev_blocks) - 1 - index / 2;
  page = index % 2;
  return true;
}

void SGBBTTable::AllocateInfo(const char* text, u16 line) {
  if (!m_info.Empty()) return;
  m_info.AllocateOrRaise(m_mgr.m_prog_api_p, m_mgr.m_dev_blocks, text, m_opt.file, line);
}

void SGBBTTable::InitialHandle() {
  m_found_index = -1;
  m_info.Fill(0);
  for (auto& flags : m_header_valid) flags = {false, false};
  m_found_block.fill(0);
}

bool SGBBTTable::Analyze(int index, u16* data[4]) {
  if (index < 0 || index > 3) return false;
  const u16 active = ::ActiveDUTMaskGet();
  const u32 dev = m_mgr.m_dev_blocks;
  const u32 copy = static_cast<u32>(index) / 2;
  for (u32 d = 0; d < 4; ++d) {
    if ((active & (1u << d)) == 0 || m_found_block[d] != 0 || data[d] == nullptr) continue;
    const u16* words = data[d];
    if (index % 2 == 0) {
      bool sig = true;
      for (u32 k = 0; k < 4; ++k) sig = sig && (words[k] & 0xFF) == kSignature[k];
      if (sig) m_header_valid[d][copy] = true;
      continue;
    }
    if (!m_header_valid[d][copy] || m_info.Empty()) continue;
    const u32 own = dev - 1 - copy;
    for (u32 j = 0; j < kMainBytes && 8 * j < 2 * dev; ++j) {
      // The map as written: bytes from 1024 on follow the first sector's parity.
      const u8 byte = static_cast<u8>(words[SectorOffset(j)] & 0xFF);
      if (byte == 0xFF) continue;
      for (u32 f = 0; f < 4; ++f) {
        const u32 b = 4 * j + f;
        // Only the block this map was read from is left out: the other top block may be bad.
        if (b >= dev || b == own || ((byte >> (2 * f)) & 3) != 0) continue;
        m_info[b] = static_cast<u8>(m_info[b] | 1u << d);
      }
    }
    m_found_block[d] = own;
    m_found_index = index;
  }
  return active != 0;
}

bool SGBBTTable::GetBadBlockInfo(u8* info) {
  if (info == nullptr || m_found_index == -1 || m_info.Empty()) return false;
  FlashProgAPI* api = m_mgr.m_prog_api_p;
  const u16 active = ::ActiveDUTMaskGet();
  for (u32 d = 0; d < 4; ++d) {
    if ((active & (1u << d)) == 0 || m_found_block[d] != 0) continue;
    bbm::FailSocketF(api, d, 0x4242, 1, "Fresh and Reprogram devices are mixed %x", m_found_index);
  }
  std::memcpy(info, m_info.Get(), m_mgr.m_dev_blocks);
  return true;
}
