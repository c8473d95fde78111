// "1000 Logical Block Skip 2.0": zones of 1024 physical blocks, zone z holding logical blocks
// 1000z to 1000z + 999, bad blocks skipped inside the zone. A zone with more bad blocks than its
// 24 spares would push its last logical blocks onto the next zone's: that fails the socket.
#include "bbm/SkipCommon.h"
#include "platform/debug.h"

namespace {

const char kFile[] = "BBMgr_1000_Logical_Block_Skip_2";
constexpr u32 kZoneBlocks = 1024;
constexpr u32 kZoneSpares = 24;

class BBMgr_2_1000_LogBlock_Skip : public BadBlockMgr {
 public:
  explicit BBMgr_2_1000_LogBlock_Skip(const BB_SCHEME_PARAMS& params) : BadBlockMgr(params) {}
  ~BBMgr_2_1000_LogBlock_Skip() override { dbgprintf("BBMgr_2_1000_LogBlock_Skip: dtor\n"); }

  void Initialize() override {
    m_zones = static_cast<u16>(m_dev_blocks / kZoneBlocks);
    if (m_zones == 0)
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
                 "Device does not contain the correct number of blocks for this method");
    BadBlockMgr::Initialize();
  }

  u32 NumBlocksProgGet() override {
    const u32 room = m_dev_blocks - kZoneSpares * m_zones;
    return m_img_blocks < room ? m_img_blocks : room;
  }
  u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }

  void BlockNumTranslate(u32 logical, u32 phys[4]) override {
    const u32 zone = logical / 1000;
    SkipTranslate(logical + kZoneSpares * zone, phys, kZoneBlocks * zone, 0xF, kFile, __LINE__);
  }

  bool BadBlocksReadNotify() override {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    return SkipCommon::ZoneBadBlockLimitCheck(*this, m_zones, kZoneSpares);
  }

 private:
  u16 m_zones = 0;
};

}  // namespace

BB_SCHEME_REGISTER(0x36, "1000 Logical Block Skip 2.0", "BBMgr_1000_Logical_Block_Skip_2",
                   &BadBlockMgr::New<BBMgr_2_1000_LogBlock_Skip>);
