#include "schemes/table_ecc/BBMgr_GMPF_NFC_IMX_ECC_BBT.h"

#include <cstring>

#include "bbm/ByteOrder.h"
#include "ecc/IMX_NFC_Hamming.h"
#include "host/LM_Phapi.h"
#include "platform/debug.h"

namespace {
constexpr const char* kFile = "BBMgr_GMPF_NFC_IMX_ECC_BBT";
constexpr u8 kImageSignature[6] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};
}  // namespace

GMPFPartitionMap::Options BBMgr_GMPF_NFC_IMX_ECC_BBT::SchemeOptions(const BB_SCHEME_PARAMS& p) {
  const u32 t = p.main_words / 4;
  Options o;
  o.file = kFile;
  o.class_name = "BBMgr_GMPF_NFC_IMX_ECC_BBT";
  o.banner_settings = false;
  o.end_check = PartitionMap::END_AT_OR_BEYOND;
  o.layout.sig_offset = t;
  o.layout.version_offset = t + 4;
  o.layout.ff_offset = t + 5;
  o.layout.ff_count = 1;
  o.debug_preset = 0;
  o.table_partition = TABLE_PARTITION_LAST;
  o.table_data = TABLE_DATA_IDENTITY;
  o.table_copies = 1;
  o.mapped_not_used = false;
  o.reread_debug = true;
  o.print_when_debug = true;
  o.preprog_prefix = "GMPF_NFC_IMX_ECC- ";
  return o;
}

GMPFPartitionMap::HammingTableForm BBMgr_GMPF_NFC_IMX_ECC_BBT::TableForm() const {
  const u32 t = TableBytes();
  HammingTableForm f;
  f.swap = SWAP_16BIT;
  f.ecc[0] = {&Ecc512, 3, 0, 0, t + 6, 0, 1};
  f.ecc[1] = {&Ecc3, 2, t, 0, t + 9, 0, 1};
  f.trace = nullptr;
  return f;
}

BBMgr_GMPF_NFC_IMX_ECC_BBT::BBMgr_GMPF_NFC_IMX_ECC_BBT(const BB_SCHEME_PARAMS& p)
    : BBMgr_GMPF_NFC_IMX_ECC_BBT(p, SchemeOptions(p)) {}

BBMgr_GMPF_NFC_IMX_ECC_BBT::BBMgr_GMPF_NFC_IMX_ECC_BBT(const BB_SCHEME_PARAMS& p,
                                                       const Options& options)
    : GMPFPartitionMap(p, options) {}

BBMgr_GMPF_NFC_IMX_ECC_BBT::~BBMgr_GMPF_NFC_IMX_ECC_BBT() {
  dbgprintf("BBMgr_GMPF_NFC_IMX_ECC_BBT: dtor\n");
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::Ecc512(const u8* page, u8* out, u32 offset) {
  bbm::bytes::PutField(out, ecc::make_ecc_512byte(page + offset), 3, false);
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::Ecc3(const u8* page, u8* out, u32 offset) {
  bbm::bytes::PutLe16(out, static_cast<u16>(ecc::make_ecc_3byte(page + offset)));
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::NewDevicesNotify() {
  BadBlockMgr::NewDevicesNotify();
  m_bbt.ClearFoundBlocks();
}

int BBMgr_GMPF_NFC_IMX_ECC_BBT::GetNumBlocksPreProg() { return m_NumPartitions == 0 ? 0 : 1; }

int BBMgr_GMPF_NFC_IMX_ECC_BBT::BB_InitialHandleBBMark() {
  RestoreTableBlock();
  return GMPFPartitionMap::BB_InitialHandleBBMark();
}

bool BBMgr_GMPF_NFC_IMX_ECC_BBT::BB_TableAnalyzeResult(int index, u16* data[4]) {
  return ReadTables(index, data, false);
}

bool BBMgr_GMPF_NFC_IMX_ECC_BBT::ReadTables(int index, u16* data[4], bool take_mirror) {
  if (index == 0)
    Post("GMPF_NFC_IMX_ECC- Searching BBTABLE pageindex:#%d %x", index, m_page_size);
  ReadDebugLevel();
  if (index < 0 || index > 3 || data == nullptr) return false;
  const u32 t = TableBytes();
  const u32 block = m_dev_blocks - 4 + static_cast<u32>(index);
  const u16 active = ::ActiveDUTMaskGet();
  for (u32 d = 0; d < 4; ++d) {
    if ((active & (1u << d)) == 0) continue;
    const u8* page = m_bbt.TakeReadPage(d, data[d]);
    if (page == nullptr || page[t + 5] != 0xFF) continue;
    const bool main = m_bbt.HasSignature(page, true);
    if (!main && !(take_mirror && m_bbt.FoundBlock(d) == 0 && m_bbt.HasSignature(page, false)))
      continue;
    if (m_DebugLevel > 1)
      Post("BB-Signature found in device: %d  block: %d  index: %d", static_cast<int>(4 - d),
           static_cast<int>(block), index);
    m_bbt.Decode(d, page, block, [&](u32 b, u32) {
      // The table marks its own block bad: it is not counted; the debug level decides whether
      // the table block is written again.
      if (m_DebugLevel == 0) return;
      const bool enable = m_DebugLevel > 1;
      Post("BBmark found: s:%d b:%d i:%d, %s Erase & Program for BBTABLE block.",
           static_cast<int>(4 - d), static_cast<int>(b), index, enable ? "Enabling" : "Disabling");
      SelectTableBlock(enable);
    });
    m_bbt.Found(d, block, index);
  }
  return true;
}

u8* BBMgr_GMPF_NFC_IMX_ECC_BBT::BuildTablePage(u32 dut, bool main) {
  u8* buf = m_bbt.Page(dut);
  if (buf == nullptr) return nullptr;
  std::memset(buf, 0xFF, TableBytes());
  m_bbt.BuildPage(dut, main);
  if (m_dev_word_size == 2) bbm::bytes::SwapPairs(buf, m_page_sz_bytes);
  const HammingTableForm form = TableForm();
  for (u32 f = 0; f < form.ecc.size(); ++f) StoreEccField(buf, form, f);
  return buf;
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                             ImagePageInfo& window) {
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  mode = DATA_MODE_COMMON;
  if (block < m_dev_blocks - 1 || page != 0) return;

  mode = DATA_MODE_PER_DUT;
  const u8* image = data[0];
  for (u32 d = 0; d < 4; ++d)
    if (m_bbt.Page(d) != nullptr && image != nullptr)
      std::memcpy(m_bbt.Page(d), image, m_page_sz_bytes);
  if (image == nullptr || m_bbt.Page(0) == nullptr ||
      std::memcmp(m_bbt.Page(0), kImageSignature, sizeof kImageSignature) != 0) {
    Post("BB-TABLE not found in image.bin - %d", static_cast<int>(page));
    m_prog_api_p->ExceptionRaise(ALG_ERR_DATA, __LINE__, kFile,
                                 "Bbt0 Signature not found in image.bin");
  }
  for (u32 d = 0; d < 4; ++d) data[d] = BuildTablePage(d, true);
}

BB_SCHEME_REGISTER(0xAD, "Generic MPF NFC_IMX_ECC & BBT", kFile,
                   &BadBlockMgr::New<BBMgr_GMPF_NFC_IMX_ECC_BBT>);
