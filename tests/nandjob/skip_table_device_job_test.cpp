// 0xB7 through the job runner on a device given by the job file's device section: four sockets
// of 4096 + 128-byte pages and 128 pages per block. Each socket's dump holds its own table pages
// (block numbers, counts, free list, sector BCH) and the data on its good pairs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "nandjob/NandJobSupport.h"
#include "tests/partition/SkipTableSupport.h"
#include "tools/nandjob/ImageGen.h"
#include "tools/nandjob/JobFile.h"
#include "tools/nandjob/Runner.h"

namespace {

namespace fs = std::filesystem;
using nandjobtest::Bytes;
using nandjobtest::Slurp;
using nlohmann::json;

TEST(SkipPartitionTableDeviceJob, TablePagesInEachSocketsDump) {
  const fs::path dir = fs::temp_directory_path() / ("nandjob_b7_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const json device = {{"main_bytes", 4096}, {"spare_bytes", 128}, {"pages_per_block", 128}, {"blocks", 64}};
  const DeviceRecord d = nandjob::ParseDevice(device.dump());
  constexpr u32 kImageBlocks = 26;
  nandjob::WriteImage((dir / "image.bin").string(), kImageBlocks, 7, false, d);
  const std::string image = Slurp(dir / "image.bin");

  const skiptabletest::Layout l{64, 16, 32, 24, 8};
  const std::vector<std::vector<u32>> bad = {{}, {17, 60}, {4, 20, 21}, {18, 25, 40}};
  json sockets = json::object();
  for (int s = 1; s <= 4; ++s) sockets[std::to_string(s)] = {{"bad_blocks", bad[s - 1]}};
  const json job = {{"image", "image.bin"},
                    {"parameters",
                     {{"Bad block handling type", skiptabletest::kScheme},
                      {"SPWT:Table Partition Start Block", l.table_start},
                      {"SPWT:Table Partition Block Number", l.table_length},
                      {"SPWT:Data Partition Start Block", l.data_start},
                      {"SPWT:Free Block Numer", l.free_blocks}}},
                    {"device", device},
                    {"sockets", sockets},
                    {"steps", {"erase", "program", "verify"}}};
  nandjob::RunOptions options;
  options.out_dir = (dir / "out").string();
  const nandjob::JobResult r = nandjob::RunJob(nandjob::ParseJob(job.dump(), dir.string()), options);
  ASSERT_FALSE(r.error.has_value()) << r.error->text;
  EXPECT_EQ(r.ExitStatus(), 0);

  const nandjob::Layout lay(d);
  for (int s = 1; s <= 4; ++s) {
    SCOPED_TRACE("socket " + std::to_string(s));
    const std::string dump = Slurp(dir / "out" / ("socket" + std::to_string(s) + ".bin"));
    ASSERT_GE(dump.size(), static_cast<size_t>(lay.block_bytes) * d.blocks);
    const skiptabletest::Socket sock = skiptabletest::Expect(l, bad[s - 1], kImageBlocks);
    for (u32 b = 16; b < kImageBlocks; ++b)
      for (u32 p = 0; p < skiptabletest::kPages; ++p) {
        const size_t at = (static_cast<size_t>(b) * skiptabletest::kPages + p) * lay.page_bytes;
        const std::vector<u8> page = Bytes(image, at, lay.page_bytes);
        const std::vector<u8> want =
            skiptabletest::IsTablePage(l, b, p) ? skiptabletest::TablePage(page, l, sock, b, p) : page;
        const size_t got_at = (static_cast<size_t>(sock.map[b]) * skiptabletest::kPages + p) * lay.page_bytes;
        ASSERT_TRUE(dump.compare(got_at, lay.page_bytes, reinterpret_cast<const char*>(want.data()), want.size()) == 0)
            << "logical " << b << " page " << p;
      }
  }
  fs::remove_all(dir);
}

}  // namespace
