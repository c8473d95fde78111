// 0xB1 through the job runner on its own device kind, given by the job file's device section:
// four sockets of 4096 + 224-byte pages, one with its top block bad. Each socket's dump holds its
// patched DPS copy in the first four pages of its four highest good blocks, its bad-block list in
// the BADT page and the image on its good blocks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "imxdps/DpsSupport.h"
#include "nandjob/NandJobSupport.h"
#include "tools/nandjob/ImageGen.h"
#include "tools/nandjob/JobFile.h"
#include "tools/nandjob/Runner.h"

namespace {

namespace fs = std::filesystem;
using nandjobtest::Bytes;
using nandjobtest::Slurp;
using nlohmann::json;

TEST(Imx51DeviceJob, DpsCopiesAndBadtPagesInEachSocketsDump) {
  const fs::path dir = fs::temp_directory_path() / ("nandjob_b1_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  constexpr u32 kBlocks = 64;
  const json device = {{"main_bytes", 4096}, {"spare_bytes", 224}, {"blocks", kBlocks}};
  const DeviceRecord d = nandjob::ParseDevice(device.dump());
  const nandjob::Layout lay(d);
  const u32 page_bytes = lay.page_bytes;
  ASSERT_EQ(page_bytes, 4320u);

  // The image: the DPS area at the start of block dev - 4, "BADT" at the start of block 9.
  nandjob::WriteImage((dir / "image.bin").string(), kBlocks, 5, false, d);
  std::string image = Slurp(dir / "image.bin");
  std::array<dpstest::Record, 16> records{};
  for (auto& e : records) e = {0xFF, 0};
  records[0] = {0, 2};
  records[1] = {0, kBlocks - 2};
  records[2] = {0, 9};
  const std::vector<u8> area = dpstest::DpsArea(4, page_bytes, 4096, 26, records);
  const size_t dps_at = lay.block_bytes * (kBlocks - 4);
  std::copy(area.begin(), area.end(), image.begin() + static_cast<std::ptrdiff_t>(dps_at));
  image.replace(lay.block_bytes * 9, 4, "BADT");
  // The mark byte of the BADT page stays erased.
  image[lay.block_bytes * 9 + 4096] = static_cast<char>(0xFF);
  std::ofstream(dir / "image.bin", std::ios::binary)
      .write(image.data(), static_cast<std::streamsize>(image.size()));

  const std::vector<std::vector<u32>> bad = {{}, {kBlocks - 1}, {3, 9}, {5}};  // sockets 1 .. 4
  json sockets = json::object();
  for (int s = 1; s <= 4; ++s) sockets[std::to_string(s)] = {{"bad_blocks", bad[s - 1]}};
  const json job = {{"image", "image.bin"},
                    {"parameters", {{"Bad block handling type", 0xB1}}},
                    {"device", device},
                    {"sockets", sockets},
                    {"steps", {"erase", "program", "verify"}}};
  nandjob::RunOptions options;
  options.out_dir = (dir / "out").string();
  const nandjob::JobResult r =
      nandjob::RunJob(nandjob::ParseJob(job.dump(), dir.string()), options);
  ASSERT_FALSE(r.error.has_value()) << r.error->text;
  EXPECT_EQ(r.ExitStatus(), 0);

  const u32 max = 20;  // this device's most bad blocks
  for (int s = 1; s <= 4; ++s) {
    SCOPED_TRACE("socket " + std::to_string(s));
    const std::vector<u32>& b = bad[s - 1];
    EXPECT_EQ(r.sockets[s - 1].bad_blocks, b);
    const std::string dump = Slurp(dir / "out" / ("socket" + std::to_string(s) + ".bin"));
    const auto map = dpstest::DpsMap(b, kBlocks, max);
    const std::vector<u8> copy =
        dpstest::Mx51Copy(area, records, kBlocks - max - 4, static_cast<u32>(b.size()), map);
    for (u32 l = kBlocks - 4; l < kBlocks; ++l) {
      EXPECT_EQ(Bytes(dump, lay.block_bytes * map(l), area.size()), copy) << "logical " << l;
      // Page 4 on: the image's pages of that block.
      EXPECT_EQ(Bytes(dump, lay.block_bytes * map(l) + 4 * page_bytes, page_bytes),
                Bytes(image, lay.block_bytes * l + 4 * page_bytes, page_bytes));
    }
    const std::vector<u8> badt =
        dpstest::Mx51BadtPage(Bytes(image, lay.block_bytes * 9, page_bytes), b);
    EXPECT_EQ(Bytes(dump, lay.block_bytes * map(9), page_bytes), badt);
    for (u32 l : {0u, 8u, 10u, kBlocks - max - 5})
      EXPECT_EQ(Bytes(dump, lay.block_bytes * map(l), lay.block_bytes),
                Bytes(image, lay.block_bytes * l, lay.block_bytes))
          << "logical " << l;
  }
  fs::remove_all(dir);
}

}  // namespace
