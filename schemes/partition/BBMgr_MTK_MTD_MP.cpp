// "MTK_MTD_MP" (0xD5): the image holds up to 32 partitions' data packed back to back. Each
// partition's data go to its "Partition %d Physical Start" (bytes) on the device, one image block
// after the other, moved past every bad block of the socket counted from block 0. Blocks of the
// image outside every partition's data are not programmed. No table and no ECC are written.
#include <cstdio>

#include "bbm/BadBlockMgr.h"
#include "platform/debug.h"

namespace {

constexpr const char* kFile = "BBMgr_MTK_MTD_MP";
constexpr u32 kPartitions = 32;
constexpr u32 kNotUsed = 0xFFFFFFFFu;

class BBMgr_MTK_MTD_MP : public BadBlockMgr {
 public:
  explicit BBMgr_MTK_MTD_MP(const BB_SCHEME_PARAMS& params) : BadBlockMgr(params) {
    dbgprintf("BBMgr_MTK_MTD_MP: ctor\n");
  }
  ~BBMgr_MTK_MTD_MP() override { dbgprintf("BBMgr_MTK_MTD_MP: dtor\n"); }

  void Initialize() override {
    BadBlockMgr::Initialize();
    dbgprintf("BBMgr_MTK_MTD_MP::Initialize()\n");
    const u32 block_bytes = m_pages_per_blk * m_mainarea_sz_bytes;
    u32 data_start = 0;
    for (u32 i = 0; i < kPartitions; ++i) {
      char name[48];
      u32 v = 0;
      m_phys_start[i] = kNotUsed;
      std::snprintf(name, sizeof name, "Partition %u Physical Start", i);
      if (m_prog_api_p->SFValueGet(name, &v) != 0) m_phys_start[i] = v / block_bytes;
      m_data_blocks[i] = 0;
      std::snprintf(name, sizeof name, "Partition %u Data Size", i);
      if (m_prog_api_p->SFValueGet(name, &v) != 0) m_data_blocks[i] = v / block_bytes;
      m_data_start[i] = data_start;
      data_start += m_data_blocks[i];
      if (!IsPartitionUsed(i)) continue;
      char line[96];
      std::snprintf(line, sizeof line,
                    "Partition #%d: PhyStartBlock#%d, DataStartBlock#%d, DataBlocks#%d\n",
                    static_cast<int>(i), static_cast<int>(m_phys_start[i]),
                    static_cast<int>(m_data_start[i]), static_cast<int>(m_data_blocks[i]));
      m_prog_api_p->EvtLogPost(line);
    }
    OverlapCheck();
    const u32 blocks = NumBlocksProgGet();
    for (u32 b = 0; b < blocks; ++b)
      if (m_prog_api_p->BlockFlagGet(BLKFLAG_PROGRAM, b) && PartitionOf(b) == kPartitions)
        m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, b, false);
    m_prog_api_p->BlockFlagsCommit();
    m_prog_api_p->EvtLogPost(
        "Please note data blocks should be continuously allocated, NO padding "
        "data!!!!\n");
    m_prog_api_p->EvtLogPost("Please note FW >= 5.35.00 required!!!!\n");
  }

  void BlockNumTranslate(u32 block, u32 phys[4]) override {
    const u32 j = PartitionOf(block);
    if (j == kPartitions) {
      dbgprintf("blk = #%d, doesn't belongs to any partition!\n", static_cast<int>(block));
      ErrorRaise(ALG_ERR_RANGE, __LINE__, kFile, nullptr);
    }
    BlockNumTranslate_Skip(block - m_data_start[j] + m_phys_start[j], phys, 0);
    for (u32 d = 0; d < 4; ++d) {
      if (phys[d] < m_dev_blocks) continue;
      dbgprintf("blk = #%d, dut = #%d, translated_block_nums#%d OVER RANGE as >= #%d blcks\n",
                static_cast<int>(block), static_cast<int>(d), static_cast<int>(phys[d]),
                static_cast<int>(m_dev_blocks));
      ErrorRaise(ALG_ERR_RANGE, __LINE__, kFile, nullptr);
    }
  }

  u32 NumBlocksProgGet() override {
    return m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks;
  }
  u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }

  bool IsPartitionUsed(u32 i) const { return m_phys_start[i] != kNotUsed; }

 private:
  // The first used partition whose data hold the image block; kPartitions for none.
  u32 PartitionOf(u32 block) const {
    for (u32 i = 0; i < kPartitions; ++i)
      if (IsPartitionUsed(i) && m_data_start[i] <= block &&
          u64{block} < u64{m_data_start[i]} + m_data_blocks[i])
        return i;
    return kPartitions;
  }

  // The skip from block 0 keeps distinct device positions apart; two partitions whose physical
  // areas overlap would put two image blocks on one block.
  void OverlapCheck() const {
    for (u32 i = 0; i < kPartitions; ++i) {
      if (!IsPartitionUsed(i) || m_data_blocks[i] == 0) continue;
      for (u32 k = i + 1; k < kPartitions; ++k) {
        if (!IsPartitionUsed(k) || m_data_blocks[k] == 0) continue;
        const u64 a = m_phys_start[i], b = m_phys_start[k];
        if (a < b + m_data_blocks[k] && b < a + m_data_blocks[i]) {
          char text[80];
          std::snprintf(text, sizeof text, "Partition %u overlaps partition %u on the device.", k,
                        i);
          ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, text);
        }
      }
    }
  }

  u32 m_phys_start[kPartitions] = {};
  u32 m_data_blocks[kPartitions] = {};
  u32 m_data_start[kPartitions] = {};
};

}  // namespace

BB_SCHEME_REGISTER(0xD5, "MTK_MTD_MP", kFile, &BadBlockMgr::New<BBMgr_MTK_MTD_MP>);
