#include "schemes/soc/BBMgr_MTK_WCT_V306.h"

#include <algorithm>

namespace {
namespace wct = mtk::wct;

BBMgr_MTK_WCT::Revision V306() {
  BBMgr_MTK_WCT::Revision r;
  r.file = "BBMgr_MTK_WCT_V306";
  r.traces = false;
  r.commit_each_run = false;
  r.ex_header_in_place = true;
  r.format1_table_bits = wct::kAttrTable | wct::kAttrRotate;
  r.records_cleared_by_new_devices = true;
  return r;
}
}  // namespace

BBMgr_MTK_WCT_V306::BBMgr_MTK_WCT_V306(const BB_SCHEME_PARAMS& params)
    : BBMgr_MTK_WCT(params, V306()) {}

BBMgr_MTK_WCT_V306::~BBMgr_MTK_WCT_V306() = default;

// A B-Image must be the last code partition; a U-Image only stands before a last B-Image.
void BBMgr_MTK_WCT_V306::CheckFormat1Images() {
  m_parts.b_image_last = true;
  m_parts.u_image = -1;
  const u32 n = m_parts.n;
  for (u32 k = 0; k + 1 < n; ++k) {
    const u32 a = m_parts.attribute[k];
    if (a & wct::kAttrBImage) m_layout.Refuse(__LINE__, "B-Image is not the last code image");
    if (a & wct::kAttrUImage) {
      if ((m_parts.attribute[n - 1] & wct::kAttrBImage) == 0)
        m_layout.Refuse(__LINE__, "U-Image is not the last code image");
      m_parts.u_image = static_cast<s32>(k);
    }
  }
}

void BBMgr_MTK_WCT_V306::NewDevicesNotify() {
  BadBlockMgr::NewDevicesNotify();
  if (Fmd5()) m_fmd5.ClearRecords();
}

// Bit 6: the partition's entries move down by one block and its first block's go to its last.
void BBMgr_MTK_WCT_V306::AfterCodePartition(u32, u32 k, u32* map, u32* remap) {
  if ((m_parts.attribute[k] & wct::kAttrRotate) == 0) return;
  const u64 from = m_parts.start[k];
  const u64 to = std::min<u64>(from + m_parts.size[k], m_dev_blocks);
  // Fewer than two blocks: nothing to rotate (an empty partition would hand its entries to the
  // block before it).
  if (to < from + 2) return;
  std::rotate(map + from, map + from + 1, map + to);
  std::rotate(remap + from, remap + from + 1, remap + to);
}

BB_SCHEME_REGISTER(0xB9, "MTK WCT/SE2/CS5 Style V306", "BBMgr_MTK_WCT_V306",
                   &BadBlockMgr::New<BBMgr_MTK_WCT_V306>);
