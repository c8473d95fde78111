#include "schemes/reserve_fs/BBMgr_Datalight_v3_MVECC.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "bbm/BadList.h"
#include "bbm/HostServices.h"
#include "ecc/Monahans_ECC.h"
#include "include/AlgorithmTypes.h"
#include "platform/debug.h"
#include "schemes/reserve_fs/FlashFXBMP.h"

namespace {
const char kFile[] = "BBMgr_Datalight_v3_MVECC";
}  // namespace

BBMgrDatalight_v3MVECC::BBMgrDatalight_v3MVECC(const BB_SCHEME_PARAMS& params)
    : MapScheme(params, kFile),
      m_SpecialBBMarkTable(*this, kFile, FlashFXBMP::MarkTableOptions()) {}

BBMgrDatalight_v3MVECC::~BBMgrDatalight_v3MVECC() { dbgprintf("BBMgrDatalight_v3MVECC: dtor\n"); }

// ---------------------------------------------------------------- set-up

void BBMgrDatalight_v3MVECC::Initialize() {
  const char* fault = TopAreasSetUp();
  // The codes of the BMP page sit at spare offsets 40 + 6i.
  if (fault == nullptr && !FlashFXBMP::CodesFit(m_page_size * m_dev_word_size, m_spare_sz_bytes))
    fault = "Spare area too small for the ECC codes of the BMP page.";
  if (fault != nullptr) ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, fault);
  DataSetUp(&m_SpecialBBMarkTable);
}

// ---------------------------------------------------------------- the map and the BMP pages

bool BBMgrDatalight_v3MVECC::BMPBufferGenerate() {
  const u32 entries = MapEntries();
  bbm::HostArray<u32> map;
  if (!map.Allocate(m_prog_api_p, entries))
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Malloc is not successful.");
  const u32 main_bytes = m_page_size * m_dev_word_size;
  const FlashFXBMP::Fields fields{
      m_dev_blocks - m_blk_bad_max,
      FlashFXBMP::BlockSizeCode(m_page_size * m_pages_per_blk * m_dev_word_size),
      m_blk_bad_max,
      main_bytes,
      m_BMPPageBytes,
      m_dev_word_size};
  const FlashFXBMP::WalkArea area{m_LastBlock, m_RBAStart, entries, 0, false};

  bool stop = false;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    const u32 n = bbm::BadList::Of(*this, d).Count();
    const FlashFXBMP::WalkResult walk =
        FlashFXBMP::TopDownWalk(area, m_bad_blk_table[d], n, map.Get());
    m_BMPBlock[d] = walk.lower_map_block;

    stop |= WalkChecks(d, n, walk.short_of_blocks);

    for (u32 c = 0; c < 2; ++c) {
      u8* page = m_BMPPage[d][c];
      FlashFXBMP::BuildPage(page, fields, c, map.Get(), entries);
      FlashFXBMP::PlaceMonahansCodes(page, main_bytes, m_dev_word_size);
    }
  }
  return stop;
}

// ---------------------------------------------------------------- parity and ECC

void BBMgrDatalight_v3MVECC::ECC_Monahans_6BYTE(const u8* data, u8* code, u8 mode) {
  ecc::ECC_Monahans_6BYTE(data, code, mode);
}

BB_SCHEME_REGISTER(0x8E, "FlashFX Pro 3.0 with MarvelECC", "BBMgr_Datalight_v3_MVECC",
                   &BadBlockMgr::New<BBMgrDatalight_v3MVECC>);
