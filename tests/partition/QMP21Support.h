// Helpers of the QMP v2.1 scheme tests: the job's v2.1 parameters (partitions numbered from 0,
// their count and the data offset in bus words).
#pragma once
#include <vector>

#include "tests/partition/PartitionJob.h"

namespace qmp21test {

constexpr u32 kQMP21 = 0x73;
constexpr u32 kEnhance = 0x10A;
constexpr u32 kPartialOob = 0x125;
constexpr u32 kMultiFormat = 0x132;
constexpr u32 kL300 = 0xB6;
constexpr u32 kLimitation = 0x12A;
constexpr u32 kFX4 = 0x117;

// Bus words of one block of a geometry (pages with their spare words).
inline u32 BlockWords(const schemetest::Geometry& g) { return g.PageWords() * g.pages_per_block; }

// count partitions ("QMP Partition 0 ..."; those past `parts` not in use), "QMP Max Partitions"
// and a data offset of header_blocks blocks.
inline void SetJob(sim::Host& host, const std::vector<parttest::Part>& parts, u32 count,
                   u32 header_blocks = 0, u32 block_words = 2 * (2048 + 64)) {
  host.SetValue("QMP Max Partitions", count);
  host.SetValue("QMP Data Offset", header_blocks * block_words);
  parttest::SetPartitions(host, parts, count, "QMP", 0);
}

}  // namespace qmp21test
