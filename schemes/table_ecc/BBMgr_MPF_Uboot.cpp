#include "schemes/table_ecc/BBMgr_MPF_Uboot.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "bbm/HostServices.h"
#include "ecc/IMX_NFC_RS.h"
#include "platform/debug.h"
#include "schemes/table_ecc/NFCTablePage.h"

namespace {

constexpr const char* kFile = "BBMgr_MPF_Uboot";
constexpr u32 kMain = 2048;
constexpr u32 kSpare = 64;
constexpr u32 kSector = 512;
constexpr u32 kSectorSpare = 16;
constexpr u32 kCovered = kSector + 7;  // data and the first seven spare bytes of a sector
constexpr u32 kTableBlocks = 2;
constexpr u32 kCheckedBlocks = 4;      // a bad block among the last four fails the DUT
constexpr u32 kMarkBytes[3] = {512, 517, 2048};

template <class T>
std::unique_ptr<T[]> HeapArray(u32 count) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

LinBBT::Options TableOptions() {
  LinBBT::Options o;
  o.file = kFile;
  return o;
}

}  // namespace

BBMgr_MPF_Uboot::BBMgr_MPF_Uboot(const BB_SCHEME_PARAMS& params)
    : BBMgr_GenericMPF(params), m_bbt(*this, TableOptions()) {
  const u32 bytes = PageBytes();
  m_BlankPage = HeapArray<u8>(bytes);
  for (auto& t : m_TableBuf) t = HeapArray<u8>(bytes);
  m_MarkExpect = HeapArray<u16>(bytes);
  m_MarkMask = HeapArray<u16>(bytes);
  m_MarkInfo = HeapArray<u8>(m_dev_blocks);
  bool short_of_memory = !m_BlankPage || !m_MarkExpect || !m_MarkMask || !m_MarkInfo;
  for (const auto& t : m_TableBuf) short_of_memory = short_of_memory || !t;
  if (short_of_memory)
    m_prog_api_p->ExceptionRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Not Enough Available memory.");
  std::memset(m_BlankPage.get(), 0xFF, bytes);
  for (u32 i = 0; i < bytes; ++i) {
    m_MarkExpect[i] = 0x00FF;
    m_MarkMask[i] = 0x00FF;
  }
  for (u32 at : kMarkBytes)
    if (at < bytes) m_MarkMask[at] = 0;
  std::memset(m_MarkInfo.get(), 0, m_dev_blocks);
}

BBMgr_MPF_Uboot::~BBMgr_MPF_Uboot() = default;

void BBMgr_MPF_Uboot::Initialize() {
  // The mark words and the sector order are those of a 2048 + 64 byte page on an 8-bit bus.
  if (m_dev_word_bits != 8 || MainBytes() != kMain || PageBytes() != kMain + kSpare)
    m_prog_api_p->ExceptionRaise(ALG_ERR_GENERAL, __LINE__, kFile,
                                 "Bad block manager supports 2048 + 64 byte pages on an 8-bit bus "
                                 "only.");
  BBMgr_GenericMPF::Initialize();
  if (MainBytes() < m_dev_blocks / 4)
    m_prog_api_p->ExceptionRaise(
        ALG_ERR_GENERAL, __LINE__, kFile,
        "Bad block manager does not support creating tables larger than 1 page.");
  // The last two blocks hold the tables on every DUT: a partition reaching them would lose data
  // there or have its skipped data meet a table block.
  for (u32 i = 0; i < m_map.Count(); ++i)
    if (m_map.IsPartitionUsed(i) && m_map.End(i) >= m_dev_blocks - kTableBlocks)
      m_prog_api_p->ExceptionRaise(ALG_ERR_GENERAL, __LINE__, kFile,
                                   "Partition reaches the bad block table blocks.");
  for (u32 b = m_dev_blocks - kTableBlocks; b < m_dev_blocks; ++b) {
    m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, b, true);
    m_prog_api_p->BlockFlagsCommit();
  }
}

void BBMgr_MPF_Uboot::BlockNumTranslate(u32 logical, u32 phys[4]) {
  if (logical < m_dev_blocks - kTableBlocks) {
    BBMgr_GenericMPF::BlockNumTranslate(logical, phys);
    return;
  }
  for (u32 d = 0; d < 4; ++d) phys[d] = logical;
}

bool BBMgr_MPF_Uboot::BadBlocksReadNotify() {
  const bool stop = BBMgr_GenericMPF::BadBlocksReadNotify();
  for (u32 d = 0; d < 4; ++d) {
    const BadBlkTable* list = m_bad_blk_table[d];
    for (u32 i = 0; list != nullptr && i < m_bad_blk_cnt[d]; ++i) {
      const u32 b = list[i].dwBadBlk;
      if (b < m_dev_blocks - kCheckedBlocks) continue;
      char line[96];
      std::snprintf(line, sizeof line,
                    "Device failed due to bad block in table area: skt:%d blkNum:%d",
                    static_cast<int>(d), static_cast<int>(b));
      bbm::FailSocket(m_prog_api_p, d, line, 0, 0, AlgorithmTypes::BBCHECK);
      break;
    }
  }
  return stop;
}

void BBMgr_MPF_Uboot::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                  ImagePageInfo& window) {
  if (block < m_dev_blocks - kTableBlocks) {
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    return;
  }
  if (block >= m_dev_blocks) m_prog_api_p->ExceptionRaise(ALG_ERR_RANGE, __LINE__, kFile, "");
  if (page != 0) {
    GetBlankPage(mode, data);
    return;
  }
  GetBBTable(static_cast<int>(m_dev_blocks - block), mode, data);
  for (u32 d = 0; d < 4; ++d) InsertECCInPage(data[d]);
}

// Every data pointer gets the page (the image mark check reads data[3]).
void BBMgr_MPF_Uboot::GetBlankPage(DATA_MODE_E& mode, u8** data) {
  mode = DATA_MODE_COMMON;
  for (u32 d = 0; d < 4; ++d) data[d] = m_BlankPage.get();
}

void BBMgr_MPF_Uboot::GetBBTable(int type, DATA_MODE_E& mode, u8** data) {
  mode = DATA_MODE_PER_DUT;
  for (u32 d = 0; d < 4; ++d) {
    GenerateBBTable(type, m_TableBuf[d].get(), m_bad_blk_table[d],
                    static_cast<int>(m_bad_blk_cnt[d]));
    data[d] = m_TableBuf[d].get();
  }
}

// Main area then spare area: the table bytes from byte 0, the signature in the first spare
// bytes.
void BBMgr_MPF_Uboot::GenerateBBTable(int type, u8* page, BadBlockMgr::BadBlkTable* list,
                                      int count) {
  const u32 m = MainBytes();
  std::memset(page, 0xFF, PageBytes());
  if (type == 1 || type == 2) {
    std::memcpy(page + m, type == 1 ? LinBBT::kSigMain : LinBBT::kSigMirror, 4);
    page[m + 4] = LinBBT::kVersion;
    page[m + 7] = 0x00;  // overwritten by the ECC
  }
  for (int i = 0; list != nullptr && i < count; ++i) {
    const u32 b = list[i].dwBadBlk;
    if (b / 4 < m) m_bbt.MarkBad(page, b);
  }
}

void BBMgr_MPF_Uboot::InsertECCInPage(u8* page) {
  u8 buf[kCovered + 9];
  for (u32 s = 0; s < MainBytes() / kSector; ++s) {
    PopulateSubPageBuffer(static_cast<int>(s), page, buf);
    u8 spare[kSectorSpare];
    std::memcpy(spare, buf + kSector, 7);
    ecc::calc_ecc(buf, spare);
    CopyECCToPageBuffer(static_cast<int>(s), page, spare + 7);
  }
  RearrangePageBuffer(page);
}

void BBMgr_MPF_Uboot::PopulateSubPageBuffer(int sector, u8* page, u8* buf) {
  const u32 s = static_cast<u32>(sector);
  std::memcpy(buf, page + kSector * s, kSector);
  std::memcpy(buf + kSector, page + MainBytes() + kSectorSpare * s, 7);
}

void BBMgr_MPF_Uboot::CopyECCToPageBuffer(int sector, u8* page, u8* ecc) {
  std::memcpy(page + MainBytes() + kSectorSpare * static_cast<u32>(sector) + 7, ecc,
              NFCTablePage::kEccBytes);
}

// Main area (2048) then spare area (64) into four sectors of 512 data and 16 spare bytes.
void BBMgr_MPF_Uboot::RearrangePageBuffer(u8* page) {
  u8 tmp[kMain + kSpare];
  for (u32 s = 0; s < kMain / kSector; ++s) {
    std::memcpy(tmp + NFCTablePage::kSectorBytes * s, page + kSector * s, kSector);
    std::memcpy(tmp + NFCTablePage::kSectorBytes * s + kSector, page + kMain + kSectorSpare * s,
                kSectorSpare);
  }
  std::memcpy(page, tmp, sizeof tmp);
}

int BBMgr_MPF_Uboot::BB_InitialHandleBBMark() {
  std::memset(m_MarkInfo.get(), 0, m_dev_blocks);
  return 1;
}

int BBMgr_MPF_Uboot::BB_MarkQueryPage(int index, int, int& page, u16* expect, u16* mask) {
  page = index;
  std::memcpy(expect, m_MarkExpect.get(), PageBytes() * sizeof(u16));
  std::memcpy(mask, m_MarkMask.get(), PageBytes() * sizeof(u16));
  return 1;
}

// A DUT is bad when bytes 512, 517 and 2048 all differ from 0xFF; no check failure.
u16 BBMgr_MPF_Uboot::BB_MarkAnalyzePageResult(int, int block, u16* result) {
  const u16 v = static_cast<u16>(result[kMarkBytes[0]] & result[kMarkBytes[1]] &
                                 result[kMarkBytes[2]]);
  if (v != 0 && block >= 0 && static_cast<u32>(block) < m_dev_blocks)
    m_MarkInfo[static_cast<u32>(block)] = static_cast<u8>(v);
  return 0;
}

bool BBMgr_MPF_Uboot::BB_GetBadBlockInfo(u8* info) {
  std::memcpy(info, m_MarkInfo.get(), m_dev_blocks);
  return true;
}

BB_SCHEME_REGISTER(0xB8, "Multiple Partition Uboot", kFile, &BadBlockMgr::New<BBMgr_MPF_Uboot>);
