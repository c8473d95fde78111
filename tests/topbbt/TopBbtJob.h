// Whole-job checks the top-table partition schemes share: the partitions' data on each device,
// placed around its bad blocks.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/SkipWalk.h"
#include "table/TableJob.h"
#include "topbbt/TopBbtSupport.h"

namespace topbbt {

// Pages 0, 1 and the last of every partition block of DUT d hold the image block they map.
inline void ExpectPartitionData(tabletest::TableJob& job, int d, const std::vector<u32>& bad,
                                const std::vector<Part>& parts) {
  for (const auto& part : parts)
    for (u32 l = part.start; l < part.start + part.length; ++l) {
      // The good blocks counted from Start.
      const u32 b = schemetest::SkipFrom(bad, part.start, l - part.start);
      for (u32 p : {0u, 1u, kDevPagesPerBlock - 1})
        ASSERT_EQ(job.dev(d).Page(b, p), tabletest::ImagePage(l, p)) << l << " " << p;
    }
}

}  // namespace topbbt
