// Helpers for partition-scheme tests: a geometry with room for a few partitions and the numbered
// partition parameters of a job.
#pragma once
#include <string>
#include <vector>

#include "sim/Host.h"
#include "support/HostChecks.h"
#include "support/SchemeDriver.h"

namespace parttest {

constexpr u32 kNone = 0xFFFFFFFFu;

struct Part {
  u32 start;
  u32 end;
  u32 length;
};
constexpr Part kUnused{kNone, kNone, kNone};

// 256 blocks of 2 pages of 2048 + 64 bytes, x8, up to 24 bad blocks per DUT.
inline schemetest::Geometry Geometry256() {
  schemetest::Geometry g;
  g.dev_blocks = 256;
  g.img_blocks = 256;
  g.pages_per_block = 2;
  g.blk_bad_max = 24;
  g.main_words = 2048;
  g.spare_words = 64;
  g.data_width = 8;
  return g;
}

inline std::string Name(const char* prefix, u32 n, const char* what) {
  return std::string(prefix) + " Partition " + std::to_string(n) + " " + what;
}

// All `count` partitions of the job; those past `parts` are not in use.
inline void SetPartitions(sim::Host& host, const std::vector<Part>& parts, u32 count = 16,
                          const char* prefix = "QMP", u32 first = 1) {
  for (u32 i = 0; i < count; ++i) {
    const Part p = i < parts.size() ? parts[i] : kUnused;
    host.SetValue(Name(prefix, first + i, "Start"), p.start);
    host.SetValue(Name(prefix, first + i, "End"), p.end);
    host.SetValue(Name(prefix, first + i, "Length"), p.length);
  }
}

// SMP partitions given in blocks, set in pages of `pages` per block: Start at the partition's
// first page, End at its last, Length its data pages.
inline void SetSmpPartitions(sim::Host& host, u32 pages, const std::vector<Part>& parts) {
  host.SetValue("SMP Partition Number", static_cast<u32>(parts.size()));
  for (u32 i = 0; i < parts.size(); ++i) {
    host.SetValue(Name("SMP", i + 1, "Start"), parts[i].start * pages);
    host.SetValue(Name("SMP", i + 1, "End"), (parts[i].end + 1) * pages - 1);
    host.SetValue(Name("SMP", i + 1, "Length"), parts[i].length * pages);
  }
}

// The example job: partition 1 blocks 0-99 with 90 data blocks, partition 2 blocks 100-199 full.
inline std::vector<Part> ExampleJob() { return {{0, 99, 90}, {100, 199, 100}}; }

// The blocks deselected for program, in call order.
inline std::vector<u32> Deselected(const sim::Host& host) {
  std::vector<u32> out;
  for (const sim::FlagSet& f : host.FlagSets()) {
    EXPECT_EQ(f.array, BLKFLAG_PROGRAM);
    EXPECT_FALSE(f.selected) << "block " << f.sector << " selected";
    out.push_back(f.sector);
  }
  return out;
}

// from, from - 1, ..., to.
inline std::vector<u32> Down(u32 from, u32 to) {
  std::vector<u32> out;
  for (u32 b = from + 1; b-- > to;) out.push_back(b);
  return out;
}

using hostcheck::Logged;

}  // namespace parttest
