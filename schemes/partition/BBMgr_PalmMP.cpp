// "Palm MultiPartition": three partitions at fixed device blocks, boot code from block 0, tokens
// from "PMP: Tokens Parition Physical Block starts" and the OS image from "PMP: OS Image Parition
// Physical Block starts" to the device end. Bad blocks are skipped within their partition only;
// the last blocks of the boot-code and tokens partitions are reserves that absorb their bad
// blocks and are not programmed. Translation runs on the fly, no map is kept.
#include <cstdio>

#include "bbm/BadBlockMgr.h"
#include "bbm/BadList.h"
#include "bbm/HostServices.h"
#include "platform/debug.h"

namespace {

constexpr const char* kFile = "BBMgr_PalmMP";

struct Parameter {
  const char* name;
  const char* missing;
};
constexpr Parameter kBootCodeMaxBB{"PMP: BootCode Parition MaxBB",
                                   "Missed Special Feature 'PMP: BootCode Parition MaxBB'"};
constexpr Parameter kTokensMaxBB{"PMP: Tokens Parition MaxBB",
                                 "Missed Special Feature 'PMP: Tokens Parition MaxBB'"};
constexpr Parameter kTokensStart{"PMP: Tokens Parition Physical Block starts",
                                 "Missed PMP: Tokens Parition Physical Block starts'"};
constexpr Parameter kOSImageStart{"PMP: OS Image Parition Physical Block starts",
                                  "Missed PMP: OS Image Parition Physical Block starts'"};

class BBMgr_PalmMP : public BadBlockMgr {
 public:
  explicit BBMgr_PalmMP(const BB_SCHEME_PARAMS& p) : BadBlockMgr(p) {
    dbgprintf("BBMgr_PalmMP: contruct\n");
  }
  ~BBMgr_PalmMP() override { dbgprintf("BBMgr_PalmMP: dtor\n"); }

  void Initialize() override;
  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  u32 NumBlocksProgGet() override;
  u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
  bool BadBlocksReadNotify() override;

  u32 m_dwBootCodeMaxBB = 0;
  u32 m_dwTokensMaxBB = 0;
  u32 m_dwTokensPhyStartBlock = 0;
  u32 m_dwOSImagePhyStartBlock = 0;

 private:
  void Read(const Parameter& p, u32* value) {
    if (m_prog_api_p->SFValueGet(p.name, value) == 0)
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, p.missing);
  }
  bool InBootReserve(u32 b) const {
    return b >= m_dwTokensPhyStartBlock - m_dwBootCodeMaxBB && b < m_dwTokensPhyStartBlock;
  }
  bool InTokensReserve(u32 b) const {
    return b >= m_dwOSImagePhyStartBlock - m_dwTokensMaxBB && b < m_dwOSImagePhyStartBlock;
  }
};

void BBMgr_PalmMP::Initialize() {
  BadBlockMgr::Initialize();
  Read(kBootCodeMaxBB, &m_dwBootCodeMaxBB);
  Read(kTokensMaxBB, &m_dwTokensMaxBB);
  Read(kTokensStart, &m_dwTokensPhyStartBlock);
  Read(kOSImageStart, &m_dwOSImagePhyStartBlock);
  if (m_dwBootCodeMaxBB > m_dwTokensPhyStartBlock)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
               "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock");
  // Signed: an OS image start below the tokens start leaves no tokens partition.
  if (s64{m_dwTokensMaxBB} >= s64{m_dwOSImagePhyStartBlock} - s64{m_dwTokensPhyStartBlock})
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
               "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock");

  for (u32 b = m_dwTokensPhyStartBlock - m_dwBootCodeMaxBB; b < m_dwTokensPhyStartBlock; ++b)
    m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, b, false);
  for (u32 b = m_dwOSImagePhyStartBlock - m_dwTokensMaxBB; b < m_dwOSImagePhyStartBlock; ++b)
    m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, b, false);
  m_prog_api_p->BlockFlagsCommit();

  dbgprintf("BBMgr_PalmMP::Initialize ()\n");
  dbgprintf("BCPMAXBB=#%d, TPMAXBB=#%d,TPBS=#%d,OPBS=#%d\n", m_dwBootCodeMaxBB, m_dwTokensMaxBB,
            m_dwTokensPhyStartBlock, m_dwOSImagePhyStartBlock);
}

u32 BBMgr_PalmMP::NumBlocksProgGet() {
  const u32 room = m_dev_blocks - m_blk_bad_max + m_dwTokensMaxBB + m_dwBootCodeMaxBB;
  return m_img_blocks < room ? m_img_blocks : room;
}

void BBMgr_PalmMP::BlockNumTranslate(u32 logical, u32 phys[4]) {
  if (InBootReserve(logical) || InTokensReserve(logical)) {
    // The highest block good on every DUT, looked for at every call.
    u32 c = m_dev_blocks - 1;
    const auto listed = [this](u32 b) {
      for (u32 d = 0; d < kMaxSockets; ++d)
        if (bbm::BadList::Of(*this, d).Has(b)) return true;
      return false;
    };
    while (c > 0 && listed(c)) --c;
    if (NumBlocksProgGet() > c)
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
                 "Too many BadBlocks ERROR: Please use another chip to load!");
    for (u32 d = 0; d < kMaxSockets; ++d) phys[d] = c;
    return;
  }
  const u32 start = logical < m_dwTokensPhyStartBlock    ? 0
                    : logical < m_dwOSImagePhyStartBlock ? m_dwTokensPhyStartBlock
                                                         : m_dwOSImagePhyStartBlock;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    const u64 b = bbm::BadList::Of(*this, d).SkipWalk(start, logical);
    if (b >= m_dev_blocks) ErrorRaise(ALG_ERR_RANGE, __LINE__, kFile, nullptr);
    phys[d] = static_cast<u32>(b);
  }
}

bool BBMgr_PalmMP::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool stop = false;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    const bbm::BadList list = bbm::BadList::Of(*this, d);
    // The first tokens block counts for the boot partition, the first OS block for the tokens.
    const u32 boot = list.CountAtMost(m_dwTokensPhyStartBlock);
    const u32 tokens = list.CountAtMost(m_dwOSImagePhyStartBlock) - boot;
    char text[100];
    if (boot > m_dwBootCodeMaxBB) {
      std::snprintf(text, sizeof text,
                    "There are too many bad blocks#%u in bootcode partition on DUT%u \n", boot, d);
    } else if (tokens > m_dwTokensMaxBB) {
      std::snprintf(text, sizeof text,
                    "There are too many bad blocks#%u in tokens partition on DUT%u \n", tokens, d);
    } else {
      continue;
    }
    if (bbm::FailSocket(m_prog_api_p, d, text)) stop = true;
  }
  return stop;
}

}  // namespace

BB_SCHEME_REGISTER(0x5D, "Palm MultiPartition", "BBMgr_PalmMP", &BadBlockMgr::New<BBMgr_PalmMP>);
