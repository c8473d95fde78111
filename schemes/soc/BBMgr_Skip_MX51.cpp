#include "schemes/soc/BBMgr_Skip_MX51.h"

#include <cstring>

#include "bbm/BadList.h"
#include "bbm/ByteOrder.h"
#include "platform/debug.h"

namespace {
constexpr const char* kFile = "BBMgr_Skip_MX51";
constexpr u8 kBadt[4] = {0x42, 0x41, 0x44, 0x54};  // "BADT"
constexpr u32 kSector = 524;                       // bytes the sector's check bytes cover

constexpr ImxDpsScheme::Field kFixed[] = {{40, 0xCB000002}, {56, 1}, {60, 1}};

ImxDpsScheme::DpsForm Form() {
  ImxDpsScheme::DpsForm f;
  f.top = {kFile, 4, "Not enough good blocks for the DPS blocks on Skt%d"};
  f.area_pages = 4;
  f.structure_gap = 26;
  f.select = ImxDpsScheme::SELECT_BETWEEN_AND_TOP;
  f.fixed = kFixed;
  f.ecc = &imxdps::Mx51Ecc;
  f.signature_log = "Wrong DPS Signature in data file";
  f.signature_trace = "Wrong DPS Signature.\n";
  return f;
}

SpecialBBmarkTable::Options MarkOptions() {
  SpecialBBmarkTable::Options o;
  o.form = SpecialBBmarkTable::FORM_PARAM_200;
  return o;
}
}  // namespace

BBMgr_Skip_MX51::BBMgr_Skip_MX51(const BB_SCHEME_PARAMS& p)
    : ImxDpsScheme(p, Form()), m_MarkTable(*this, kFile, MarkOptions()) {
  dbgprintf("page pattern: %d + %d\n", static_cast<int>(m_MainBytes),
            static_cast<int>(m_SpareBytes));
  u32 value = 0;
  if (m_prog_api_p->SFValueGet("Bad Block Marker Offset", &value) != 0 &&
      (value == 0 || value == 2 || value == 3)) {
    if (m_page_size != 4096)
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Invalid setting for \"BB Marker Offset\"");
    m_bb_mark_offset = value == 0 ? 0 : value == 2 ? 96 : 183;
  }
}

BBMgr_Skip_MX51::~BBMgr_Skip_MX51() { dbgprintf("BBMgr_Skip_MX51: dtor\n"); }

u32 BBMgr_Skip_MX51::FindBadtBlock(const std::array<Record, kRecords>& records) {
  // Trailing zero records follow a zero record too: the BADT block is the last nonzero one.
  u32 badt = NO_BLOCK;
  for (u32 j = 1; j < kRecords; ++j)
    if (records[j].block == 0 && records[j - 1].block != 0) badt = records[j - 1].block;
  return badt;
}

void BBMgr_Skip_MX51::Initialize() {
  BadBlockMgr::Initialize();
  if (m_MainBytes != 4096 || m_SpareBytes != 224) {
    dbgprintf("BBM Skip_MX51 only support device with 4096 + 224 bytes page size.\n");
    ErrorRaise(ALG_ERR_RANGE, __LINE__, kFile, nullptr);
  }
  DpsInitialize();
  m_BadtBlock = FindBadtBlock(Records());
  m_MarkTable.SpecialBBmarkTableBuild();
  for (u32 d = 0; d < kMaxSockets; ++d)
    if (m_BadtPage[d] == nullptr)
      m_BadtPage.At(d).AllocateOrRaise(m_prog_api_p, m_PageBytes, "No Enough memory allocated\n",
                                       kFile, __LINE__, 0xFF, ALG_ERR_GENERAL);
}

bool BBMgr_Skip_MX51::BadBlocksReadNotify() {
  // Block dev - max - 4 keeps the host's selection: it may carry image data.
  return DpsBadBlocksReadNotify(FirstFreeLogical());
}

bool BBMgr_Skip_MX51::BuildBadtPage(u32 dut, const u8* image_page) {
  u8* page = m_BadtPage[dut];
  std::memcpy(page, image_page, m_PageBytes);
  const bbm::BadList list = bbm::BadList::Of(*this, dut);
  if (list.Count() == 0) return true;
  for (u32 i = 0; i < 4; ++i) {
    if (page[i] == kBadt[i]) continue;
    if (bbm::FailSocketF(m_prog_api_p, dut, 0, 1, "BBT Signature is not correct in SKT%d",
                         static_cast<int>(SocketNumChange(dut + 1))))
      return false;
  }
  bbm::bytes::PutLe32(page + 4, list.Count());
  u32 at = 8;
  for (const auto& e : list) {
    if (at + 3 >= kSector) break;
    bbm::bytes::PutLe32(page + at, e.dwBadBlk);
    at += 4;
  }
  imxdps::Mx51SectorEcc(page);
  return true;
}

void BBMgr_Skip_MX51::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                  ImagePageInfo& window) {
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  if (DpsPageData(block, page, mode, data)) return;
  if (block + 4 >= m_dev_blocks || block != m_BadtBlock || page != 0) return;
  const u8* image_page = data[0];
  mode = DATA_MODE_PER_DUT;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    if (m_BadtPage[d] == nullptr) continue;
    if (!BuildBadtPage(d, image_page)) return;
    data[d] = m_BadtPage[d];
  }
}

BB_SCHEME_REGISTER(0xB1, "Skip_MX51", kFile, &BadBlockMgr::New<BBMgr_Skip_MX51>);
