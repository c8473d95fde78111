#include "schemes/reserve_fs/BBMgr_GBBM2_UPCB.h"

#include <cstdio>
#include <cstring>

#include "bbm/ByteOrder.h"
#include "platform/debug.h"

namespace {
const char kFile[] = "BBMgr_GBBM2_UPCB";
const char kLPCBLocation[] = "LPCB location in image file";
constexpr u32 kNextPCBAt = 10;  // the PCB header's next-block field
}  // namespace

BBMgr_GBBM2_UPCB::BBMgr_GBBM2_UPCB(const BB_SCHEME_PARAMS& params)
    : BadBlockMgr(params),
      m_LPCB_Location(0),
      m_gbbm(*this, GBBM::Options{kFile, GBBM::KIND_LOCKED_MAP, GBBM::X16_SPARE_VALUES}) {}

BBMgr_GBBM2_UPCB::~BBMgr_GBBM2_UPCB() {
  dbgprintf("BBMgr_GBBM2_UPCB: dtor\n");
  // The page buffers go back to the host with the members.
}

// ---------------------------------------------------------------- set-up

void BBMgr_GBBM2_UPCB::Initialize() {
  m_gbbm.InitializeV2(*this);
  m_gbbm.PageReady(m_pExtraPage);

  SFValueGetPrivate(kLPCBLocation, &m_LPCB_Location, __LINE__, kFile);
  char text[96];
  switch (m_LPCB_Location) {
    case 0:
      m_prog_api_p->EvtLogPost("m_LPCB_Location=0, Next block after UPCB#2");
      break;
    case 1:
      m_prog_api_p->EvtLogPost("m_LPCB_Location=1, Last block of device image");
      break;
    case 2:
      m_prog_api_p->EvtLogPost("m_LPCB_Location=2, Last block of device image (DLL handle)");
      break;
    default:
      std::snprintf(text, sizeof text, "Error: m_LPCB_Location = %d is larger than 2",
                    static_cast<int>(m_LPCB_Location));
      m_prog_api_p->EvtLogPost(text);
      m_LPCB_Location = 0;
      break;
  }

  m_gbbm.CheckLayoutV2(*this);
  // Read jobs cover the special blocks too: nothing is selected, the selection is committed.
  m_gbbm.SelectSpecialBlocks(NumBlocksReadGet(), NumBlocksProgGet());
}

// ---------------------------------------------------------------- translation and sizes

void BBMgr_GBBM2_UPCB::BlockNumTranslate(u32 logical, u32 phys[4]) {
  m_gbbm.BlockNumTranslateV2(*this, logical, phys);
}

u32 BBMgr_GBBM2_UPCB::NumWordsProgPerPageGet(u32 block, u32) {
  return m_spare_area_enable != 0 || block >= m_logical_blocks ? m_page_size + m_spare_size
                                                                : m_page_size;
}

u32 BBMgr_GBBM2_UPCB::NumWordsReadPerPageGet(u32, u32) {
  return m_spare_area_enable == 1 ? m_page_size + m_spare_size : m_page_size;
}

// ---------------------------------------------------------------- the special blocks

bool BBMgr_GBBM2_UPCB::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  return PCBBufferGenerate();
}

bool BBMgr_GBBM2_UPCB::CalculateReplacementBlks() {
  return m_gbbm.CalculateReplacementBlksV2(*this);
}

bool BBMgr_GBBM2_UPCB::PCBBufferGenerate() { return m_gbbm.PCBBufferGenerateV2(*this); }

// ---------------------------------------------------------------- page data

void BBMgr_GBBM2_UPCB::PageDataGetExtra(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                        ImagePageInfo& window) {
  mode = DATA_MODE_COMMON;
  const u64 offset = (static_cast<u64>(block) * m_pages_per_blk + page) * m_page_sz_bytes;
  const u64 image_end = static_cast<u64>(m_img_blocks) * m_pages_per_blk * m_page_sz_bytes;
  if (offset >= image_end || page >= m_pages_per_blk || offset > 0xFFFFFFFFu)
    ErrorRaise(ALG_ERR_RANGE, __LINE__, kFile, nullptr);
  u8* p = nullptr;
  const u64 begin = window.ImgOffset();
  const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(window.beg_data_p);
  const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(window.end_data_p);
  if (window.beg_data_p != nullptr && last >= first && offset >= begin &&
      offset - begin + m_page_sz_bytes <= static_cast<u64>(last - first) + 1) {
    p = window.beg_data_p + (offset - begin);
  } else {
    // Outside the window the page comes into a buffer of the scheme's own, never into the
    // host's image memory beyond the window.
    p = m_pExtraPage.Get();
    if (m_prog_api_p->ImageBufGet(static_cast<u32>(offset), &p, m_page_sz_bytes) == 0)
      ErrorRaise(ALG_ERR_RANGE, __LINE__, kFile, nullptr);
  }
  for (u32 d = 0; d < kMaxSockets; ++d) data[d] = p;
}

void BBMgr_GBBM2_UPCB::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) {
  DATA_MODE_E mode = DATA_MODE_COMMON;
  u8* pages[4] = {};
  if (m_LPCB_Location == 1 && block == m_logical_blocks + 2)
    PageDataGetExtra(m_dev_blocks - 1, page, mode, pages, window);
  else
    BadBlockMgr::PageDataGet(block, page, mode, pages, window);
  data = pages[0];
}

void BBMgr_GBBM2_UPCB::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                   ImagePageInfo& window) {
  if (m_gbbm.ImagePageGet(block, page, m_logical_blocks, NumBlocksProgGet(), mode, data, window))
    return;
  const u32 k = block - m_logical_blocks;
  if (m_gbbm.LargeSpecialPages(true)) LargePageGet(block, k, page, mode, data, window);
  else m_gbbm.SmallPageGetV2(*this, block, k, page, mode, data, window);
}

void BBMgr_GBBM2_UPCB::LargePageGet(u32 block, u32 k, u32 page, DATA_MODE_E& mode, u8* data[4],
                                    ImagePageInfo& window) {
  if (page > 1) {
    mode = DATA_MODE_COMMON;
    for (u32 d = 0; d < kMaxSockets; ++d) data[d] = m_pBlankPage.Get();
    return;
  }
  u8* image = nullptr;
  if (page == 0) {
    // The image's own page 0 of this block (of its last block for the locked PCB in location 1
    // and 2), its first two sections replaced.
    u8* common[4] = {};
    if (k == 2 && m_LPCB_Location != 0)
      PageDataGetExtra(m_dev_blocks - 1, 0, mode, common, window);
    else
      BadBlockMgr::PageDataGet(block, 0, mode, common, window);
    image = common[0];
  }
  mode = DATA_MODE_PER_DUT;
  const bool swapped = m_gbbm.SwapsPairs();
  for (u32 d = 0; d < kMaxSockets; ++d) {
    u8* w = m_pWorkPage[d];
    if (page == 1) {
      m_gbbm.ComposeMapPage(w, k == 2 ? m_pLBMPPage[d] : m_pUBMPPage[d]);
    } else {
      m_gbbm.ComposePCBPage(w, image, k == 2 ? m_pLPCBPage[d] : m_pUPCBPage[d]);
      if (k == 1) {
        // The second unlocked PCB names the first; its bus word as the rest of the page.
        for (u32 s = 0; s < 2; ++s) {
          u8* field = w + s * GBBM::SECTION_BYTES + kNextPCBAt;
          bbm::bytes::PutLe16(field, m_first_UPCB_blk[d]);
          if (swapped) std::swap(field[0], field[1]);
        }
      }
    }
    data[d] = w;
  }
}

BB_SCHEME_REGISTER(0x1C, "Samsung GBBM2_UPCB", "BBMgr_GBBM2_UPCB",
                   &BadBlockMgr::New<BBMgr_GBBM2_UPCB>);
