// Whole jobs on other devices: the module built for the job's device, the devices in the
// sockets built the same way, the skip scheme's image laid around each socket's factory bad
// blocks on the CPU-driven, state-machine and Super-Boost paths.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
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

struct DeviceCase {
  const char* name;
  const char* device;  // the job's device section
  u32 image_blocks;
  u32 selected_blocks = 0;  // the host selects blocks 0 to this - 1 (0: every block)
};

const DeviceCase kDevices[] = {
    // 512 + 16 x16: one column cycle, two row cycles (65536 pages), mark in spare word 1
    {"SmallPageX16",
     R"({"main_bytes": 512, "spare_bytes": 16, "pages_per_block": 32, "blocks": 2048,
         "bus_width": 16, "id": [236, 85, 0, 21], "mark_byte": 2, "mark_pages": [0, 1]})",
     40},
    // 512 + 16 x8 with three row cycles (131072 pages), mark byte 5; the host selects the
    // first 128 blocks
    {"SmallPageX8FourCycles",
     R"({"main_bytes": 512, "spare_bytes": 16, "pages_per_block": 32, "blocks": 4096,
         "id": [236, 117], "mark_byte": 5, "mark_pages": [0, 1]})",
     16, 128},
    // 4096 + 224 x8, mark byte 5 of the last page only
    {"LargePage4096",
     R"({"main_bytes": 4096, "spare_bytes": 224, "pages_per_block": 64, "blocks": 128,
         "id": [44, 220, 144, 166, 84], "mark_byte": 5, "mark_pages": [63]})",
     24},
};

// The three ways the algorithm moves pages, and the trace each leaves in the debug channel.
struct Path {
  const char* fpga;
  const char* program_trace;
};
const Path kPaths[] = {
    {"standard", "StdNand::Program()"},
    {"accelerated", "StdNand::Program_SM"},
    {"superboost", "StdNand::Program_SB"},
};

const std::vector<std::vector<u32>> kBad = {{17, 100}, {}, {2, 3, 90}, {127}};

class DeviceJobTest : public ::testing::TestWithParam<DeviceCase> {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("nandjob_dev_" + std::to_string(getpid()) + "_" + GetParam().name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    device_ = nandjob::ParseDevice(GetParam().device);
    nandjob::WriteImage((dir_ / "image.bin").string(), GetParam().image_blocks, 3, false, device_);
    image_ = Slurp(dir_ / "image.bin");
  }
  void TearDown() override { fs::remove_all(dir_); }

  nandjob::JobResult Run(const Path& path, const fs::path& out) {
    json sockets = json::object();
    for (int s = 1; s <= 4; ++s) sockets[std::to_string(s)] = {{"bad_blocks", kBad[s - 1]}};
    json job = {{"image", "image.bin"},
                {"parameters", {{"Bad block handling type", 1}}},
                {"fpga", path.fpga},
                {"device", json::parse(GetParam().device)},
                {"sockets", sockets},
                {"steps", {"erase", "blank_check", "program", "verify"}}};
    if (GetParam().selected_blocks != 0) job["block_range"] = {0, GetParam().selected_blocks - 1};
    nandjob::RunOptions options;
    options.out_dir = out.string();
    return nandjob::RunJob(nandjob::ParseJob(job.dump(), dir_.string()), options);
  }

  // Socket s's dump: the image's blocks on the good blocks in order, erased good blocks after
  // them, and the factory marks, at the device's mark position, on the bad blocks' mark pages.
  void ExpectLaidAround(const fs::path& out, int s) {
    const std::string dump = Slurp(out / ("socket" + std::to_string(s) + ".bin"));
    const nandjob::Layout lay(device_);
    ASSERT_EQ(dump.size(), lay.image_bytes);
    const std::vector<u32>& bad = kBad[s - 1];
    const std::string erased_block(lay.block_bytes, '\xFF');
    u32 logical = 0;
    for (u32 b = 0; b < lay.blocks; ++b) {
      const std::string got = dump.substr(b * lay.block_bytes, lay.block_bytes);
      if (std::find(bad.begin(), bad.end(), b) != bad.end()) {
        std::string want = erased_block;
        for (u32 p : device_.mark_pages)
          for (u32 k = 0; k < device_.BusBytes(); ++k)
            want[p * lay.page_bytes + device_.main_bytes + device_.mark_byte + k] = '\0';
        ASSERT_TRUE(got == want) << "socket " << s << " bad block " << b;
        continue;
      }
      if (logical < GetParam().image_blocks)
        ASSERT_TRUE(got == image_.substr(logical * lay.block_bytes, lay.block_bytes))
            << "socket " << s << " block " << b << " should hold logical block " << logical;
      else
        ASSERT_TRUE(got == erased_block) << "socket " << s << " block " << b;
      ++logical;
    }
  }

  fs::path dir_;
  DeviceRecord device_;
  std::string image_;
};

TEST_P(DeviceJobTest, SkipExampleLaysTheImageAroundEachSocketsMarksOnEveryPath) {
  std::vector<fs::path> outs;
  for (const Path& path : kPaths) {
    const fs::path out = dir_ / path.fpga;
    const nandjob::JobResult r = Run(path, out);
    ASSERT_FALSE(r.error.has_value()) << path.fpga << ": " << r.error->text;
    EXPECT_EQ(r.ExitStatus(), 0) << path.fpga;
    for (const auto& st : r.steps) {
      if (st.result) {
        EXPECT_EQ(*st.result, ALG_RESULT_OK) << path.fpga << " " << st.name;
      }
    }
    for (int s = 1; s <= 4; ++s) {
      EXPECT_FALSE(r.sockets[s - 1].failed) << path.fpga << " socket " << s;
      EXPECT_EQ(r.sockets[s - 1].bad_blocks, kBad[s - 1]) << path.fpga << " socket " << s;
    }
    const std::string debug = Slurp(out / "debug.txt");
    EXPECT_NE(debug.find(path.program_trace), std::string::npos) << path.fpga;
    for (int s = 1; s <= 4; ++s) ExpectLaidAround(out, s);
    // the paths agree byte for byte
    if (!outs.empty()) {
      for (int s = 1; s <= 4; ++s) {
        const std::string name = "socket" + std::to_string(s) + ".bin";
        EXPECT_TRUE(Slurp(outs.front() / name) == Slurp(out / name))
            << path.fpga << " and " << kPaths[0].fpga << " differ on socket " << s;
      }
      fs::remove_all(out);
    } else {
      outs.push_back(out);
    }
  }
}

// A 16-bit table job: 0xDC writes each device's tables on an x16 device, and the next job, with
// "bad block detection" 1 (no fallback to the marks), finds every socket's bad blocks in them,
// both through the algorithm, the FPGA model and the devices.
TEST(DeviceTableJob, SixteenBitTablesWrittenByOneJobAreReadBackByTheNext) {
  const fs::path dir = fs::temp_directory_path() / ("nandjob_dev_" + std::to_string(getpid()) + "_table");
  fs::remove_all(dir);
  fs::create_directories(dir);
  const json device = {{"main_bytes", 2048}, {"spare_bytes", 64}, {"pages_per_block", 64},
                       {"blocks", 256},      {"bus_width", 16},    {"id", {44, 0xB1}}};
  nandjob::WriteImage((dir / "image.bin").string(), 8, 5, false, nandjob::ParseDevice(device.dump()));

  json params = {{"Bad block handling type", 0xDC}};
  const u32 none = 0xFFFFFFFF;
  const std::array<std::array<u32, 3>, 2> parts = {{{0, 7, 6}, {248, 255, 2}}};
  for (u32 i = 0; i < 16; ++i) {
    const std::string n = "QMP Partition " + std::to_string(i + 1) + " ";
    params[n + "Start"] = i < parts.size() ? parts[i][0] : none;
    params[n + "End"] = i < parts.size() ? parts[i][1] : none;
    params[n + "Length"] = i < parts.size() ? parts[i][2] : none;
  }
  const std::vector<std::vector<u32>> bad = {{3, 200}, {5, 255}, {}, {2, 254}};
  json sockets = json::object();
  for (int s = 1; s <= 4; ++s) sockets[std::to_string(s)] = {{"bad_blocks", bad[s - 1]}};
  auto run = [&](const json& job, const std::string& out) {
    nandjob::RunOptions options;
    options.out_dir = (dir / out).string();
    return nandjob::RunJob(nandjob::ParseJob(job.dump(), dir.string()), options);
  };

  const nandjob::JobResult first =
      run({{"image", "image.bin"}, {"parameters", params}, {"fpga", "accelerated"},
           {"device", device}, {"sockets", sockets}, {"steps", {"erase", "program", "verify"}}},
          "first");
  ASSERT_EQ(first.ExitStatus(), 0);

  params["bad block detection"] = 1;
  for (int s = 1; s <= 4; ++s)
    sockets[std::to_string(s)]["contents"] = "first/socket" + std::to_string(s) + ".bin";
  for (const char* fpga : {"standard", "accelerated"}) {
    const nandjob::JobResult second =
        run({{"image", "image.bin"}, {"parameters", params}, {"fpga", fpga}, {"device", device},
             {"sockets", sockets}, {"steps", {"verify"}}},
            std::string("second-") + fpga);
    EXPECT_FALSE(second.error.has_value()) << fpga << ": " << second.error->text;
    EXPECT_EQ(second.ExitStatus(), 0) << fpga;
    for (int s = 1; s <= 4; ++s)
      EXPECT_EQ(second.sockets[s - 1].bad_blocks, bad[s - 1]) << fpga << " socket " << s;
    const std::string log = Slurp(dir / (std::string("second-") + fpga) / "eventlog.txt");
    EXPECT_EQ(log.find("As error met"), std::string::npos) << fpga;
  }
  fs::remove_all(dir);
}

// The host's block selection: a second job selects blocks 8-23 only. Its erase, program and
// verify leave the first job's other blocks alone, except the blocks past the skip scheme's range
// (the bad-block allowance), which a full-device erase always takes.
TEST(DeviceBlockRange, OnlyTheSelectedBlocksChange) {
  const fs::path dir = fs::temp_directory_path() / ("nandjob_dev_" + std::to_string(getpid()) + "_range");
  fs::remove_all(dir);
  fs::create_directories(dir);
  const json device = {{"blocks", 64}};
  const DeviceRecord d = nandjob::ParseDevice(device.dump());
  nandjob::WriteImage((dir / "first.bin").string(), 64, 1, false, d);
  nandjob::WriteImage((dir / "second.bin").string(), 64, 2, false, d);
  const std::vector<std::vector<u32>> bad = {{30}, {}};
  auto run = [&](const char* image, const char* out, bool second) {
    json sockets = json::object();
    for (int s = 1; s <= 2; ++s) {
      json sock = {{"bad_blocks", bad[s - 1]}};
      if (second) sock["contents"] = "first/socket" + std::to_string(s) + ".bin";
      sockets[std::to_string(s)] = sock;
    }
    json job = {{"image", image}, {"parameters", {{"Bad block handling type", 1}}},
                {"device", device}, {"sockets", sockets},
                {"steps", {"erase", "blank_check", "program", "verify"}}};
    if (second) job["block_range"] = {8, 23};
    nandjob::RunOptions options;
    options.out_dir = (dir / out).string();
    return nandjob::RunJob(nandjob::ParseJob(job.dump(), dir.string()), options);
  };
  ASSERT_EQ(run("first.bin", "first", false).ExitStatus(), 0);
  const nandjob::JobResult r = run("second.bin", "second", true);
  EXPECT_EQ(r.ExitStatus(), 0);

  const nandjob::Layout lay(d);
  const std::string first = Slurp(dir / "first.bin"), second = Slurp(dir / "second.bin");
  const u32 range_end = d.blocks - 20;  // the skip scheme keeps 20 blocks for bad blocks
  for (int s = 1; s <= 2; ++s) {
    const std::string dump = Slurp(dir / "second" / ("socket" + std::to_string(s) + ".bin"));
    u32 logical = 0;
    for (u32 b = 0; b < d.blocks; ++b) {
      if (std::find(bad[s - 1].begin(), bad[s - 1].end(), b) != bad[s - 1].end()) continue;
      const std::string got = dump.substr(b * lay.block_bytes, lay.block_bytes);
      std::string want;
      if (b >= range_end)
        want.assign(lay.block_bytes, '\xFF');
      else
        want = (logical >= 8 && logical <= 23 ? second : first).substr(logical * lay.block_bytes, lay.block_bytes);
      EXPECT_TRUE(got == want) << "socket " << s << " block " << b << " (logical " << logical << ")";
      ++logical;
    }
  }
  fs::remove_all(dir);
}

// The OTP pages follow the device: after its last block in the image and in the dump, in bus
// words of a 16-bit small-page device.
TEST(DeviceOtp, OtpPagesAfterTheDevicesBlocks) {
  const fs::path dir = fs::temp_directory_path() / ("nandjob_dev_" + std::to_string(getpid()) + "_otp");
  fs::remove_all(dir);
  fs::create_directories(dir);
  const json device = {{"main_bytes", 512}, {"spare_bytes", 16}, {"pages_per_block", 32},
                       {"blocks", 256},     {"bus_width", 16}};
  const DeviceRecord d = nandjob::ParseDevice(device.dump());
  nandjob::WriteImage((dir / "image.bin").string(), 4, 9, true, d);
  const std::string image = Slurp(dir / "image.bin");
  const nandjob::Layout lay(d);
  ASSERT_EQ(image.size(), lay.image_bytes);
  for (const char* fpga : {"standard", "superboost"}) {
    const json job = {{"image", "image.bin"}, {"parameters", {{"Bad block handling type", 1}}},
                      {"fpga", fpga}, {"device", device},
                      {"sockets", {{"1", {{"bad_blocks", {1}}}}, {"2", json::object()}}},
                      {"steps", {"erase", "program", "verify", "otp_program", "otp_verify"}}};
    nandjob::RunOptions options;
    options.out_dir = (dir / fpga).string();
    const nandjob::JobResult r = nandjob::RunJob(nandjob::ParseJob(job.dump(), dir.string()), options);
    EXPECT_EQ(r.ExitStatus(), 0) << fpga << (r.error ? ": " + r.error->text : std::string());
    for (int s = 1; s <= 2; ++s) {
      const std::string dump = Slurp(dir / fpga / ("socket" + std::to_string(s) + ".bin"));
      ASSERT_EQ(dump.size(), lay.image_bytes);
      EXPECT_TRUE(dump.substr(lay.block_area_bytes) == image.substr(lay.block_area_bytes))
          << fpga << " socket " << s;
    }
  }
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Devices, DeviceJobTest, ::testing::ValuesIn(kDevices),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
