#include "schemes/reserve_fs/BBMgr_TI_XL_FFX3.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "bbm/BadList.h"
#include "include/AlgorithmTypes.h"
#include "platform/debug.h"
#include "schemes/reserve_fs/FlashFXBMP.h"

namespace {

const char kFile[] = "BBMgr_TI_XL_FFX3";

// Entries of the working map table: enough for main areas up to 4128 bytes.
constexpr u32 kTableEntries = 1024;

}  // namespace

BBMgr_TI_XL_FFX3::BBMgr_TI_XL_FFX3(const BB_SCHEME_PARAMS& params)
    : MapScheme(params, kFile),
      m_Image1Padding(0),
      m_Image2Padding(0),
      m_Image1Start(0),
      m_Image2Start(0),
      m_FSStart(0),
      m_Image1Blocks(0),
      m_Image2Blocks(0),
      m_Image1StartName("TI Parition: 1st Image Start Block"),
      m_Image2StartName("TI Partition: 2nd Image Start Block"),
      m_FSStartName("TI Partition: FS Image Start Block"),
      m_Image1BlocksName("TI Partition: 1st Image Code Size (blocks)"),
      m_Image2BlocksName("TI Partition: 2nd Image Code Size (blocks)"),
      m_Failed{} {}

BBMgr_TI_XL_FFX3::~BBMgr_TI_XL_FFX3() { dbgprintf("BBMgr_TI_XL_FFX3: dtor\n"); }

// ---------------------------------------------------------------- set-up

void BBMgr_TI_XL_FFX3::Initialize() {
  BadBlockMgr::Initialize();

  m_Image1Start = 0;
  m_Image2Start = 53;
  m_FSStart = 165;
  m_Image1Blocks = 52;
  m_Image2Blocks = 56;
  m_prog_api_p->SFValueGet(m_Image1StartName, &m_Image1Start);
  m_prog_api_p->SFValueGet(m_Image2StartName, &m_Image2Start);
  m_prog_api_p->SFValueGet(m_FSStartName, &m_FSStart);
  m_prog_api_p->SFValueGet(m_Image1BlocksName, &m_Image1Blocks);
  m_prog_api_p->SFValueGet(m_Image2BlocksName, &m_Image2Blocks);

  char text[96];
  std::snprintf(text, sizeof text, "1st ptn, start at blk #%d, total #%d blks\n",
                static_cast<int>(m_Image1Start), static_cast<int>(m_Image1Blocks));
  m_prog_api_p->EvtLogPost(text);
  std::snprintf(text, sizeof text, "2nd ptn, start at blk #%d, total #%d blks\n",
                static_cast<int>(m_Image2Start), static_cast<int>(m_Image2Blocks));
  m_prog_api_p->EvtLogPost(text);
  std::snprintf(text, sizeof text, "FFX ptn, start at blk #%d\n", static_cast<int>(m_FSStart));
  m_prog_api_p->EvtLogPost(text);

  if (!(m_Image1Start < m_Image2Start && m_Image2Start < m_FSStart))
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Image 1 followed by 2 then File System");
  // An image larger than its area would leave a negative padding and run into the next area.
  if (static_cast<u64>(m_Image1Start) + m_Image1Blocks > m_Image2Start)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Image 1 area overlaps Image 2 area.");
  if (static_cast<u64>(m_Image2Start) + m_Image2Blocks > m_FSStart)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Image 2 area overlaps File System area.");
  m_Image1Padding = m_Image2Start - m_Image1Start - m_Image1Blocks;
  m_Image2Padding = m_FSStart - m_Image2Start - m_Image2Blocks;

  m_RBABlocks = m_blk_bad_max;
  m_RBAStart = m_dev_blocks - m_RBABlocks;
  m_UBAStart = 0;
  const char* fault = FlashFXBMP::AreaFault(
      {m_img_blocks, m_dev_blocks, m_UBAStart, m_RBAStart, m_RBABlocks, MapEntries()});
  // The FlashFX area holds data blocks below the RBA, and the page's map fits the table.
  if (fault == nullptr && m_FSStart >= m_img_blocks - m_RBABlocks)
    fault = "File System area start is past the image data.";
  if (fault == nullptr && MapEntries() > kTableEntries)
    fault = "Page too large for the BMP map table.";
  if (fault != nullptr) ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, fault);

  for (u32 d = 0; d < kMaxSockets; ++d)
    if (m_TIBlockMap[d] == nullptr)
      m_TIBlockMap.At(d).AllocateOrRaise(m_prog_api_p, m_dev_blocks,
                                         "Cannot allocate the boot-area block maps.", kFile,
                                         __LINE__, NO_BLOCK);

  for (u32 b = m_Image1Start + m_Image1Blocks; b < m_Image2Start; ++b)
    m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, b, false);
  for (u32 b = m_Image2Start + m_Image2Blocks; b < m_FSStart; ++b)
    m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, b, false);

  for (u32& n : m_bad_blk_cnt) n = 0;
  AllocateBMPPages();

  m_DataBlocks = m_img_blocks - m_RBABlocks;
  FlashFXBMP::SelectMapBlocks(m_prog_api_p, m_DataBlocks);
}

// ---------------------------------------------------------------- translation and page data

void BBMgr_TI_XL_FFX3::BlockNumTranslate(u32 logical, u32 phys[4]) {
  if (logical < m_FSStart) {
    for (u32 d = 0; d < kMaxSockets; ++d)
      phys[d] = m_TIBlockMap[d] == nullptr ? NO_BLOCK : m_TIBlockMap[d][logical];
    return;
  }
  MapScheme::BlockNumTranslate(logical, phys);
}

// ---------------------------------------------------------------- the boot areas and the map

bool BBMgr_TI_XL_FFX3::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool stop = false;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    const bbm::BadList list = bbm::BadList::Of(*this, d);
    const u32 count1 = list.CountIn(0, m_Image2Start);
    const u32 count2 = list.CountIn(m_Image2Start, m_FSStart);
    const int socket = static_cast<int>(SocketNumChange(d + 1));
    m_Failed[d] = false;
    if (m_Image1Padding < count1) {
      stop |= bbm::FailSocketF(m_prog_api_p, d, 0, 1,
                               "There are too many bad blocks in Image 1 on the device need:%d "
                               "blocks of padding on DUT%d \n",
                               static_cast<int>(count1), socket);
      m_Failed[d] = true;
    } else if (m_Image2Padding < count2) {
      stop |= bbm::FailSocketF(m_prog_api_p, d, 0, 1,
                               "There are too many bad blocks in Image 2 on the device need:%d "
                               "blocks of padding on DUT%d \n",
                               static_cast<int>(count2), socket);
      m_Failed[d] = true;
    }
  }
  if (stop) return true;
  if (MapBlocks()) return true;
  return BMPBufferGenerate();
}

bool BBMgr_TI_XL_FFX3::MapBlocks() {
  struct Section {
    u32 from, to;  // logical blocks, mapped from block `from` on
    u32 end;       // the first block past the section's area
  };
  const Section sections[] = {
      {0, m_Image1Start, m_Image1Start},
      {m_Image1Start, m_Image1Start + m_Image1Blocks, m_Image2Start},
      {m_Image2Start, m_Image2Start + m_Image2Blocks, m_FSStart},
  };
  bool stop = false;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    u32* map = m_TIBlockMap[d];
    const bbm::BadList list = bbm::BadList::Of(*this, d);
    // Padding blocks carry no data: no block.
    for (u32 b = 0; b < m_FSStart; ++b) map[b] = NO_BLOCK;
    bool overflow = false;
    for (const Section& s : sections) {
      u64 cursor = s.from;
      for (u32 l = s.from; l < s.to; ++l, ++cursor) {
        cursor = list.GoodAtOrAbove(cursor);
        // A block pushed out of its area gets none: it would sit on the next area's block.
        if (cursor >= s.end) {
          overflow = true;
          break;
        }
        map[l] = static_cast<u32>(cursor);
      }
    }
    // Only bad blocks before image 1 can push it out of a socket that passed the padding checks.
    if (overflow && !m_Failed[d]) {
      stop |=
          bbm::FailSocketF(m_prog_api_p, d, 0, 1, "Too many bad blocks before Image 1 on DUT%d \n",
                           static_cast<int>(SocketNumChange(d + 1)));
      m_Failed[d] = true;
    }
  }
  return stop;
}

bool BBMgr_TI_XL_FFX3::BMPBufferGenerate() {
  const u32 entries = MapEntries();
  std::vector<u32> table(kTableEntries);
  const u32 main_bytes = m_page_size * m_dev_word_size;
  const u32 fs_blocks = m_dev_blocks - m_FSStart;
  const u32 fs_reserve = (fs_blocks * 3) >> 7;
  const FlashFXBMP::Fields fields{fs_blocks - fs_reserve,
                                  (m_page_size * m_pages_per_blk) & 0xFFFF,
                                  fs_reserve,
                                  main_bytes,
                                  m_BMPPageBytes,
                                  m_dev_word_size};
  const FlashFXBMP::WalkArea area{m_LastBlock, m_RBAStart, entries, m_FSStart, true};

  bool stop = false;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    const u32 n = bbm::BadList::Of(*this, d).Count();
    const FlashFXBMP::WalkResult walk =
        FlashFXBMP::TopDownWalk(area, m_bad_blk_table[d], n, table.data());
    m_BMPBlock[d] = walk.lower_map_block;

    stop |= WalkChecks(d, n, walk.short_of_blocks);

    for (u32 c = 0; c < 2; ++c)
      FlashFXBMP::BuildPage(m_BMPPage[d][c], fields, c, table.data(), entries);
  }
  return stop;
}

BB_SCHEME_REGISTER(0x8D, "TI X-Loader and FFX3.0", "BBMgr_TI_XL_FFX3",
                   &BadBlockMgr::New<BBMgr_TI_XL_FFX3>);
