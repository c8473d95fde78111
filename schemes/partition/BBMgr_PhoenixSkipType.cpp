// "Mixed style Multiple Partition" (0xCB): two partitions of a fixed layout. Logical blocks 0-3
// go to the first four good blocks of device blocks 0-7; the file-system partition's logical
// blocks from 4 on go to the good blocks from device block 8 on, "Phoenix FileSystem Partition
// Length" of them (default: device blocks - maximum bad blocks - 8). Bad blocks are skipped
// within their partition; every block behind the file system is left unprogrammed.
#include <cstdio>

#include "bbm/BBMgr_Skip.h"
#include "bbm/BadList.h"
#include "bbm/HostServices.h"
#include "host/LM_Phapi.h"
#include "platform/debug.h"

namespace {

constexpr const char* kFile = "BBMgr_PhoenixSkipType";
constexpr char kBuildTime[] = __DATE__ " " __TIME__;
constexpr u32 kNoBlock = 0xFFFFFFFFu;
constexpr u32 kParts = 2;

// Partition 0: logical 0-3 in blocks 0-7. Partition 1: from block 8, logical blocks from 4.
struct Layout {
  static constexpr u32 kBootEnd = 7;
  static constexpr u32 kBootLength = 4;
  static constexpr u32 kFsStart = 8;
  static constexpr u32 kFsLogicalShift = 4;  // first logical block = physical start - 4
  static constexpr u32 kSpareLimit = 20;     // below it the spare is the partition's limit
};

class BBMgr_PhoenixSkipType : public BBMgr_Skip {
 public:
  explicit BBMgr_PhoenixSkipType(const BB_SCHEME_PARAMS& p) : BBMgr_Skip(p) {
    dbgprintf("BBMgr_PhoenixSkipType: construct\n");
  }
  ~BBMgr_PhoenixSkipType() override {
    dbgprintf("BBMgr_PhoenixSkipType: dtor\n");
    m_dwBlockMap.Release();
  }

  void Initialize() override;
  using BBMgr_Skip::BlockNumTranslate;
  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  u32 NumBlocksProgGet() override {
    return m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks;
  }
  u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
  bool BadBlocksReadNotify() override;

  u32 m_PartStart[kParts] = {};
  u32 m_PartEnd[kParts] = {};
  u32 m_PartLength[kParts] = {};
  u32 m_PartMaxBad[kParts] = {};
  u32 m_PartBadCnt[kMaxSockets][kParts] = {};
  bbm::HostArrays<u32> m_dwBlockMap;

 private:
  // Blocks of partition p beyond its logical blocks.
  u32 Spare(u32 p) const { return m_PartEnd[p] - m_PartStart[p] - m_PartLength[p] + 1; }
};

void BBMgr_PhoenixSkipType::Initialize() {
  dbgprintf("*******StdNand was built at %s*******************\n", kBuildTime);
  BadBlockMgr::Initialize();

  m_PartStart[0] = 0;
  m_PartEnd[0] = Layout::kBootEnd;
  m_PartLength[0] = Layout::kBootLength;
  m_PartMaxBad[0] = Layout::kBootLength;
  m_PartStart[1] = Layout::kFsStart;
  m_PartEnd[1] = m_dev_blocks - 1;
  m_PartLength[1] = m_dev_blocks - m_blk_bad_max - Layout::kFsStart;
  m_PartMaxBad[1] = m_blk_bad_max;
  m_prog_api_p->SFValueGet("Phoenix FileSystem Partition Length", &m_PartLength[1]);
  // A file system longer than the blocks from 8 on would select blocks past the device.
  if (u64{m_PartLength[1]} + Layout::kFsStart > m_dev_blocks)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
               "Phoenix FileSystem Partition Length is beyond the device.");
  const u32 spare = Spare(1);
  if (spare < Layout::kSpareLimit) m_PartMaxBad[1] = spare;

  const s64 selected_end = s64{m_PartStart[1]} + m_PartLength[1] - Layout::kFsLogicalShift;
  s64 b = m_PartStart[0];
  for (; b < selected_end; ++b)
    m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, static_cast<u32>(b), true);
  for (; b <= s64{m_PartEnd[1]}; ++b)
    m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, static_cast<u32>(b), false);
  m_prog_api_p->BlockFlagsCommit();

  for (u32 d = 0; d < kMaxSockets; ++d)
    if (m_dwBlockMap.At(d).Empty())
      m_dwBlockMap.At(d).AllocateOrRaise(
          m_prog_api_p, m_dev_blocks, "Cannot allocate the block map", kFile, __LINE__, kNoBlock);

  if (m_dev_word_size == 2)
    m_prog_api_p->EvtLogPost(
        "Warning: Mixed style for 16bit device has not been implemented yet. Only support "
        "remapping function under 16bit mode.\n");
}

void BBMgr_PhoenixSkipType::BlockNumTranslate(u32 logical, u32 phys[4]) {
  for (u32 d = 0; d < kMaxSockets; ++d)
    phys[d] = logical < m_dwBlockMap.At(d).Size() ? m_dwBlockMap[d][logical] : kNoBlock;
}

bool BBMgr_PhoenixSkipType::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    bbm::HostArray<u32>& map = m_dwBlockMap.At(d);
    map.Fill(kNoBlock);
    const bbm::BadList list = bbm::BadList::Of(*this, d);
    for (u32 p = 0; p < kParts; ++p) {
      m_PartBadCnt[d][p] = list.CountIn(m_PartStart[p], u64{m_PartEnd[p]} + 1);
      // A partition holds no more bad blocks than its spare blocks, whatever the limit says:
      // beyond them its data would run past its end.
      const u32 spare = Spare(p);
      const u32 limit = m_PartMaxBad[p] < spare ? m_PartMaxBad[p] : spare;
      if (m_PartBadCnt[d][p] > limit) {
        char text[64];
        std::snprintf(text, sizeof text, "Not enough blocks in partition %u on skt %u \n", p,
                      SocketNumChange(d + 1));
        bbm::FailSocket(m_prog_api_p, d, text);
      }
      const s64 first =
          p == 0 ? s64{m_PartStart[p]} : s64{m_PartStart[p]} - Layout::kFsLogicalShift;
      if (m_PartEnd[p] >= m_dev_blocks)
        ExcErrorMsg(ALG_ERR_ASSERT, __LINE__, kFile, "assert failed: endPart < m_dev_blocks");
      if (first < 0) ExcErrorMsg(ALG_ERR_ASSERT, __LINE__, kFile, "assert failed: logBlock >= 0");
      // A run of bad blocks is skipped as a whole; logical blocks past the partition's spare
      // end beyond it (they lie behind the selected range).
      u32 i = 0;
      const u32 n = list.Count();
      u64 phys = m_PartStart[p];
      for (u32 k = static_cast<u32>(first); k <= m_PartEnd[p]; ++k, ++phys) {
        while (i < n && list.table[i].dwBadBlk < m_PartStart[p]) ++i;
        while (i < n && list.table[i].dwBadBlk == phys) ++i, ++phys;
        map[k] = phys < m_dev_blocks ? static_cast<u32>(phys) : kNoBlock;
      }
    }
  }
  return false;
}

}  // namespace

BB_SCHEME_REGISTER(0xCB, "Mixed style Multiple Partition", "BBMgr_PhoenixSkipType",
                   &BadBlockMgr::New<BBMgr_PhoenixSkipType>);
