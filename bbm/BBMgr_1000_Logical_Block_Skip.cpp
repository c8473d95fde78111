// "1000 Logical Block Skip": zones of 1024 physical blocks; zone 0 holds logical blocks 0-1000,
// zone z >= 1 holds 1000z + 1 to 1000z + 1000. Bad blocks are skipped inside the zone; more than
// 22 in a zone fails the socket.
#include "bbm/SkipCommon.h"
#include "platform/debug.h"

namespace {

const char kFile[] = "BBMgr_1000_Logical_Block_Skip";
constexpr u32 kZoneBlocks = 1024;
constexpr u32 kZoneSpares = 24;
constexpr u32 kZoneLimit = 22;

class BBMgr_1000_Logical_Block_Skip : public BadBlockMgr {
 public:
  explicit BBMgr_1000_Logical_Block_Skip(const BB_SCHEME_PARAMS& params)
      : BadBlockMgr(params),
        m_zones(static_cast<u16>(params.dev_blocks / kZoneBlocks)) {
    // Read here: the algorithm asks for the mark offset before Initialize. The option imposes
    // this scheme's own offset.
    BBMarkerOffsetOptionRead(kFile, __LINE__);
    if (m_bb_mark_offset != 0) m_bb_mark_offset = 53;
  }
  ~BBMgr_1000_Logical_Block_Skip() override { dbgprintf("BBMgr_1000_Logical_Block_Skip: dtor\n"); }

  void Initialize() override {
    if (m_zones == 0)
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
                 "Device does not contain the correct number of blocks for this method");
    BadBlockMgr::Initialize();
  }

  u32 NumBlocksProgGet() override {
    const u32 room = m_dev_blocks - (kZoneSpares * m_zones - 1);
    return m_img_blocks < room ? m_img_blocks : room;
  }
  u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }

  void BlockNumTranslate(u32 logical, u32 phys[4]) override {
    const u32 zone = logical == 0 ? 0 : (logical - 1) / 1000;
    const u32 position = zone == 0 ? logical : logical + kZoneSpares * zone - 1;
    SkipTranslate(position, phys, kZoneBlocks * zone, 0xF, kFile, __LINE__);
  }

  bool BadBlocksReadNotify() override {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    return SkipCommon::ZoneBadBlockLimitCheck(*this, m_zones, kZoneLimit);
  }

 private:
  u16 m_zones;
};

}  // namespace

BB_SCHEME_REGISTER(0x15, "1000 Logical Block Skip", "BBMgr_1000_Logical_Block_Skip",
                   &BadBlockMgr::New<BBMgr_1000_Logical_Block_Skip>);
