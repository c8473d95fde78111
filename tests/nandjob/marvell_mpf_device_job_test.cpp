// 0x11B through the job runner on four sockets of 4096 + 224-byte pages (the job file's device
// section). Its mark table makes a block bad only when spare bytes 0 and 90 are both marked: the
// sockets' bad blocks carry both (in the starting contents, over the factory mark), and one block
// per socket carries byte 0 alone and stays good. Each socket's dump
// holds its partitions' data on its own good blocks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "nandjob/NandJobSupport.h"
#include "tools/nandjob/ImageGen.h"
#include "tools/nandjob/JobFile.h"
#include "tools/nandjob/Runner.h"

namespace {

namespace fs = std::filesystem;
using nandjobtest::Slurp;
using nlohmann::json;

struct Part {
  u32 start, end, length;
};

TEST(MarvellMpfDeviceJob, PartitionsOnFourLargePageSockets) {
  const fs::path dir = fs::temp_directory_path() / ("nandjob_11b_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const json device = {{"main_bytes", 4096}, {"spare_bytes", 224}, {"pages_per_block", 32},
                       {"blocks", 32}};
  const DeviceRecord d = nandjob::ParseDevice(device.dump());
  const nandjob::Layout lay(d);
  constexpr u32 kImageBlocks = 30;
  nandjob::WriteImage((dir / "image.bin").string(), kImageBlocks, 11, false, d);
  const std::string image = Slurp(dir / "image.bin");

  const std::vector<Part> parts = {{0, 9, 7}, {10, 19, 8}, {20, 29, 8}};
  // Operator sockets 1 to 4: bad blocks (both bytes marked) and a block with byte 0 only.
  const std::vector<std::vector<u32>> bad = {{2, 12}, {}, {5, 6, 21}, {11, 25}};
  const std::vector<u32> byte0_only = {4, 13, 22, 3};
  json sockets = json::object();
  for (u32 s = 0; s < 4; ++s) {
    std::string dump(lay.image_bytes, '\xFF');
    auto mark = [&](u32 block, u32 byte) {
      dump[static_cast<size_t>(block) * lay.block_bytes + 4096 + byte] = 0;
    };
    for (u32 b : bad[s]) {  // the page replaces the factory-marked one
      mark(b, 0);
      mark(b, 90);
    }
    mark(byte0_only[s], 0);
    const std::string name = "contents" + std::to_string(s + 1) + ".bin";
    std::ofstream(dir / name, std::ios::binary).write(dump.data(), static_cast<std::streamsize>(dump.size()));
    sockets[std::to_string(s + 1)] = {{"bad_blocks", bad[s]}, {"contents", name}};
  }
  json params = {{"Bad block handling type", 0x11B}};
  for (u32 i = 0; i < 16; ++i) {
    const std::string n = "MMP Partition " + std::to_string(i + 1) + " ";
    const bool used = i < parts.size();
    params[n + "Start"] = used ? parts[i].start : 0xFFFFFFFFu;
    params[n + "End"] = used ? parts[i].end : 0xFFFFFFFFu;
    params[n + "Length"] = used ? parts[i].length : 0xFFFFFFFFu;
  }
  const json job = {{"image", "image.bin"},
                    {"parameters", params},
                    {"device", device},
                    {"sockets", sockets},
                    {"steps", {"erase", "program", "verify"}}};
  nandjob::RunOptions options;
  options.out_dir = (dir / "out").string();
  const nandjob::JobResult r = nandjob::RunJob(nandjob::ParseJob(job.dump(), dir.string()), options);
  ASSERT_FALSE(r.error.has_value()) << r.error->text;
  EXPECT_EQ(r.scheme_name, "Marvell Multiple Partition style");
  EXPECT_EQ(r.ExitStatus(), 0);

  for (u32 s = 0; s < 4; ++s) {
    SCOPED_TRACE("socket " + std::to_string(s + 1));
    EXPECT_EQ(r.sockets[s].bad_blocks, bad[s]);
    const std::string dump = Slurp(dir / "out" / ("socket" + std::to_string(s + 1) + ".bin"));
    ASSERT_GE(dump.size(), lay.block_area_bytes);
    std::vector<bool> holding(d.blocks, false);
    for (const Part& p : parts) {
      u32 b = p.start;
      for (u32 l = p.start; l < p.start + p.length; ++l, ++b) {
        while (std::find(bad[s].begin(), bad[s].end(), b) != bad[s].end()) ++b;
        ASSERT_LE(b, p.end) << l;
        holding[b] = true;
        for (u32 pg = 0; pg < d.pages_per_block; ++pg) {
          const size_t want = (static_cast<size_t>(l) * d.pages_per_block + pg) * lay.page_bytes;
          const size_t got = (static_cast<size_t>(b) * d.pages_per_block + pg) * lay.page_bytes;
          ASSERT_EQ(dump.compare(got, lay.page_bytes, image, want, lay.page_bytes), 0)
              << "logical " << l << " page " << pg;
        }
      }
    }
    // Blocks without data hold what they held at the start (erased, or the marks).
    for (u32 b = 0; b < d.blocks; ++b) {
      if (holding[b]) continue;
      const size_t at = static_cast<size_t>(b) * lay.block_bytes;
      const bool is_bad = std::find(bad[s].begin(), bad[s].end(), b) != bad[s].end();
      for (u32 k = 0; k < lay.block_bytes; ++k) {
        const bool marked =
            (k == 4096 + 90 && is_bad) || (k == 4096 && (is_bad || b == byte0_only[s]));
        ASSERT_EQ(static_cast<u8>(dump[at + k]), marked ? 0x00 : 0xFF) << "block " << b << " byte " << k;
      }
    }
  }
  if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace
