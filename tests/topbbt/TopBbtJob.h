// Whole-job checks the top-table partition schemes share: the partitions' data on each device,
// placed around its bad blocks.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "table/TableJob.h"
#include "topbbt/TopBbtSupport.h"

namespace topbbt {

inline bool IsBad(const std::vector<u32>& bad, u32 b) {
  return std::find(bad.begin(), bad.end(), b) != bad.end();
}

// The physical block of logical block l of a partition: the good blocks counted from Start.
inline u32 DataBlock(const std::vector<u32>& bad, const Part& part, u32 l) {
  u32 b = part.start;
  for (u32 n = part.start;; ++b) {
    if (IsBad(bad, b)) continue;
    if (n++ == l) return b;
  }
}

// Pages 0, 1 and the last of every partition block of DUT d hold the image block they map.
inline void ExpectPartitionData(tabletest::TableJob& job, int d, const std::vector<u32>& bad,
                                const std::vector<Part>& parts) {
  for (const auto& part : parts)
    for (u32 l = part.start; l < part.start + part.length; ++l) {
      const u32 b = DataBlock(bad, part, l);
      for (u32 p : {0u, 1u, kDevPagesPerBlock - 1})
        ASSERT_EQ(job.dev(d).Page(b, p), tabletest::ImagePage(l, p)) << l << " " << p;
    }
}

}  // namespace topbbt
