#include "schemes/soc/MTK_Regions.h"

#include <algorithm>
#include <vector>

#include "platform/debug.h"

namespace mtk {

FsResult MapFsRegions(const FsLayout& fs, const BadList& list, const u32* values, u32* bad,
                      u32* map, u32 map_size, u32 socket, const FsTraces& traces) {
  const u32 R = fs.regions;
  auto start = [&](u32 r) { return u64{fs.phys_start} + u64{kRegionBlocks} * r; };
  std::vector<u32> cap(R);
  u32 sum = 0;
  for (u32 r = 0; r < R; ++r) {
    bad[r] = list.CountIn(start(r), start(r) + kRegionBlocks);
    if (traces.region_bad != nullptr)
      dbgprintf(traces.region_bad, static_cast<int>(socket), static_cast<int>(r),
                static_cast<int>(bad[r]));
  }
  for (u32 r = 0; r < R; ++r) {
    // More bad blocks than the allowance leaves no sound capacity from here on.
    if (bad[r] > kRegionAllowance) return {FsResult::kRegionTooBad, 0, r};
    sum += kRegionAllowance - bad[r];
    cap[r] = sum;
    if (traces.capacity != nullptr)
      dbgprintf(traces.capacity, static_cast<int>(r), static_cast<int>(cap[r]));
    if (traces.region_start != nullptr)
      dbgprintf(traces.region_start, static_cast<int>(r), static_cast<int>(start(r)));
  }
  auto put = [&](u64 logical, u64 phys) {
    if (logical < map_size) map[logical] = phys < kNoBlock ? static_cast<u32>(phys) : kNoBlock;
  };
  // reached: the region's header trace by how the walk reaches it (passed, entered or after).
  auto header = [&](u32 r, const char* reached) {
    const u64 logical = u64{fs.header_logical} + r;
    const u64 phys = list.SkipFrom(start(r), 0);
    put(logical, phys);
    if (reached != nullptr)
      dbgprintf(reached, static_cast<int>(r), static_cast<int>(logical), static_cast<int>(phys));
    else if (traces.header != nullptr)
      dbgprintf(traces.header, static_cast<int>(logical), static_cast<int>(phys));
  };

  u32 g = 0, n = 0;
  bool placed = false;
  for (u32 i = 0; i < fs.data_blocks; ++i) {
    const u32 v = values[i];
    const u32 t = static_cast<u32>(std::count_if(cap.begin(), cap.end(), [&](u32 c) { return c <= v; }));
    if (t >= R) return {FsResult::kBeyondRegions, i, t};
    if (placed && t < g) return {FsResult::kRegionBack, i, t};
    if (!placed || t > g) {
      for (u32 r = placed ? g + 1 : g; r <= t; ++r)
        header(r, r < t ? traces.header_passed : traces.header_entered);
      n = 0;
    }
    g = t;
    placed = true;
    ++n;
    const u64 p = list.SkipFrom(start(g), n);
    if (p >= start(g) + kRegionBlocks) return {FsResult::kRegionFull, i, g};
    put(u64{fs.logical_start} + i, p);
  }
  for (u32 r = placed ? g + 1 : 0; r < R; ++r) header(r, traces.header_after);
  return {};
}

}  // namespace mtk
