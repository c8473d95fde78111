#include "schemes/soc/BBMgr_Skip_DPS.h"

#include <cstring>

#include "bbm/BadList.h"
#include "bbm/ByteOrder.h"
#include "ecc/IMX_NFC_Hamming.h"
#include "platform/debug.h"

namespace {
constexpr const char* kFile = "BBMgr_Skip_DPS";
constexpr u32 kSectorBytes = 528;
constexpr u32 kNoBlock = 0xFFFFFFFFu;

// A block is bad when spare bytes 0 and 53 are both marked.
constexpr SpecialBBmarkTable::Mark kMarks8[] = {
    {0, SPBBM_LOW_ALL}, {53, SPBBM_LOW_ALL}, {54, SPBBM_END}};
constexpr SpecialBBmarkTable::Codes kMarkCodes{56, kMarks8, {}};

SpecialBBmarkTable::Options MarkOptions() {
  SpecialBBmarkTable::Options o;
  o.form = SpecialBBmarkTable::FORM_CODES;
  o.codes = &kMarkCodes;
  return o;
}

// v moved past every listed block at or below it, in ascending order (32-bit, as stored).
u32 SkipUp(const bbm::BadList& list, u32 v) {
  for (const auto& e : list)
    if (v >= e.dwBadBlk) ++v;
  return v;
}

// v moved down past every listed block at or above it, from the highest down.
u32 SkipDown(const bbm::BadList& list, u32 v) {
  for (u32 i = list.Count(); i-- > 0;)
    if (list.Table()[i].dwBadBlk >= v) --v;
  return v;
}
}  // namespace

BBMgr_Skip_DPS::BBMgr_Skip_DPS(const BB_SCHEME_PARAMS& p)
    : SkipSchemeBase(p, kFile), m_MarkTable(*this, kFile, MarkOptions()) {}

BBMgr_Skip_DPS::~BBMgr_Skip_DPS() { dbgprintf("BBMgr_Skip_DPS: dtor\n"); }

void BBMgr_Skip_DPS::Initialize() {
  BadBlockMgr::Initialize();
  if (m_dev_word_size != 1)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, SpecialBBmarkTable::WIDTH_NIETHER);
  // The DPS page is four sectors of 512 + 16 bytes.
  if (m_mainarea_sz_bytes != 2048 || m_spare_sz_bytes != 64)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
               "Skip with DPS supports devices with 2048 + 64 bytes pages only.");
  m_MarkTable.SpecialBBmarkTableBuild();
  for (u32 d = 0; d < kMaxSockets; ++d)
    if (m_DpsPage[d] == nullptr)
      m_DpsPage.At(d).AllocateOrRaise(m_prog_api_p, m_page_sz_bytes, "Allocation of DPS Failed.",
                                      kFile, __LINE__, 0xFF, ALG_ERR_GENERAL);
}

u32 BBMgr_Skip_DPS::NumBlocksReadGet() { return FirstDpsBlock(); }

u32 BBMgr_Skip_DPS::DpsBlock(u32 dut, u32 logical) {
  const u64 b = bbm::BadList::Of(*this, dut).SkipBelow(m_dev_blocks, NumBlocksProgGet() - logical);
  return b == bbm::kNoGood ? kNoBlock : static_cast<u32>(b);
}

void BBMgr_Skip_DPS::BlockNumTranslate(u32 logical, u32 phys[4], u32 start) {
  if (logical < FirstDpsBlock()) {
    SkipSchemeBase::BlockNumTranslate(logical, phys, start);
    return;
  }
  for (u32 d = 0; d < kMaxSockets; ++d) phys[d] = DpsBlock(d, logical);
}

bool BBMgr_Skip_DPS::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  const u32 first = FirstDpsBlock();
  bool stop = false;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    // The lowest DPS block must lie above the highest image block.
    const u32 lowest = DpsBlock(d, first);
    bool clash = lowest == kNoBlock;
    if (!clash && first > 0) {
      const u64 top_image = bbm::BadList::Of(*this, d).SkipWalk(0, first - 1);
      clash = lowest <= top_image;
    }
    if (clash && bbm::FailSocketF(m_prog_api_p, d, 0, 1,
                                  "Not enough good blocks for the DPS blocks on Skt%d",
                                  static_cast<int>(SocketNumChange(d + 1))))
      stop = true;
  }
  return stop;
}

u32 BBMgr_Skip_DPS::LeadingRun(const u32 v[16]) {
  for (u32 j = 1; j < 15; ++j)
    if (v[j] <= v[j - 1]) return j;
  // v_0 < .. < v_14: the whole run, v_14 included.
  return 15;
}

void BBMgr_Skip_DPS::PatchPage(u32 dut, u8* page) {
  using bbm::bytes::GetLe32;
  using bbm::bytes::PutLe32;
  const bbm::BadList list = bbm::BadList::Of(*this, dut);
  PutLe32(page + 52, SkipUp(list, GetLe32(page + 52)));
  PutLe32(page + 68, list.Count());
  u32 v[16];
  for (u32 j = 0; j < 16; ++j) v[j] = GetLe32(page + PointerOffset(j));
  const u32 n = LeadingRun(v);
  for (u32 j = 0; j < n; ++j) PutLe32(page + PointerOffset(j), SkipUp(list, v[j]));
  PutLe32(page + PointerOffset(15), SkipDown(list, v[15]));
  for (u32 s = 0; s < 4; ++s) {
    u8* sector = page + kSectorBytes * s;
    u16 words[256];
    for (u32 m = 0; m < 256; ++m) words[m] = static_cast<u16>(bbm::bytes::GetLe16(sector + 2 * m));
    bbm::bytes::PutField(sector + 518, ecc::make_ecc_256word(words), 3, false);
  }
}

void BBMgr_Skip_DPS::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                 ImagePageInfo& window) {
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  if (block < FirstDpsBlock() || page != 0) return;
  const u8* image_page = data[0];
  mode = DATA_MODE_PER_DUT;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    u8* buf = m_DpsPage[d];
    if (buf == nullptr) continue;
    std::memcpy(buf, image_page, m_page_sz_bytes);
    PatchPage(d, buf);
    data[d] = buf;
  }
}

BB_SCHEME_REGISTER(0x54, "Skip with DPS", kFile, &BadBlockMgr::New<BBMgr_Skip_DPS>);
