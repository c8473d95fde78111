// The nandjob command on the examples and on bad input: exit status, stderr, the output folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "nandjob/NandJobSupport.h"
#include "tools/nandjob/ImageGen.h"
#include "tools/nandjob/Runner.h"

namespace {

namespace fs = std::filesystem;
using nandjobtest::Slurp;
using nlohmann::json;
using nandjob::Layout;

// What a finished command left behind. The status keeps -1 unless the shell that ran the command
// exited normally, so a run ended by a signal cannot be taken for 0, 1 or 2, the values the tests
// look for.
struct CmdRun {
  int status = -1;
  std::string out, err;
};

// Splits on newlines with getline, so a closing newline adds no empty entry: "a" and "a\n" both
// give one line, and empty text gives none. The tests that demand exactly one line on stderr count
// with this; a blank line in the middle would count too.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream s(text);
  for (std::string l; std::getline(s, l);) out.push_back(l);
  return out;
}

// A page of a device dump (or an image) in the host's layout.
std::vector<u8> DumpPage(const fs::path& file, u32 block, u32 page) {
  // The offset counts whole pages with their spare bytes, so index 2048 of the returned page is
  // its first spare byte. The buffer starts as zeros and a short read is not reported: bytes past
  // the end of the file come back as 0x00, not as the 0xFF of erased flash.
  std::ifstream in(file, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(block * Layout::kBlockBytes + page * Layout::kPageBytes));
  std::vector<u8> data(Layout::kPageBytes);
  in.read(reinterpret_cast<char*>(data.data()), Layout::kPageBytes);
  return data;
}

// Runs the real command as a separate process, with its jobs, images and output folders under one
// temporary folder per test. A run without --out puts its results in a folder named after the job
// file, next to it: dir_/skip.json gives dir_/skip/result.json and the dumps beside it.
class NandJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("nandjob_" + std::to_string(getpid()) + "_" + info->name());
    // A process that was killed never reached TearDown, and process numbers are reused, so a
    // folder of the same name may still hold old results. Tests that check for missing files need
    // it empty.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  // This also runs after a failed or skipped test. Nothing is left on disk to look at then, which
  // is why the checks put stderr or the log into their messages.
  void TearDown() override { fs::remove_all(dir_); }

  // `shell` goes before the command (limits for it, a time-out).
  CmdRun Nandjob(const std::string& args, const std::string& shell = "") {
    // Both files are reused by the next call, so their text is copied into the CmdRun before
    // returning. They lie beside the job's output folder, not in it, and do not show up in the
    // listings of that folder.
    const fs::path out = dir_ / "stdout.txt", err = dir_ / "stderr.txt";
    // The line goes through the shell unquoted. Callers must quote arguments that contain spaces
    // or double quotes themselves, and a `shell` prefix must end in a space, as "timeout 60 "
    // does. Input comes from /dev/null, so a command that reads stdin sees end of file and does
    // not wait.
    const std::string cmd = shell + std::string(NANDJOB_EXE) + " " + args + " >" + out.string() +
                            " 2>" + err.string() + " </dev/null";
    const int raw = std::system(cmd.c_str());
    CmdRun r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = Slurp(out);
    r.err = Slurp(err);
    return r;
  }

  // An example job copied next to a generated image of `blocks` blocks.
  fs::path Example(const std::string& name, u32 blocks = 64) {
    fs::copy_file(fs::path(NANDJOB_EXAMPLES) / name, dir_ / name,
                  fs::copy_options::overwrite_existing);
    // An image that is already there is kept, so `blocks` counts only for the first call in a
    // test, and a test may write its own image.bin beforehand.
    if (!fs::exists(dir_ / "image.bin")) nandjob::WriteImage((dir_ / "image.bin").string(), blocks, 1, false);
    return dir_ / name;
  }

  fs::path Write(const std::string& name, const std::string& text) {
    // The stream is a temporary, destroyed at the end of this statement. The file is therefore
    // flushed and closed before its path is handed to a command. An existing file of that name is
    // replaced.
    std::ofstream(dir_ / name) << text;
    return dir_ / name;
  }

  // The algorithm of this tree does not yet carry out a job's operations.
  static bool NotBuiltYet(const json& result) {
    // The result must have an "error" key, which may be null: operator[] on a const json object
    // does not add a missing key, and looking one up that way is undefined.
    return result["error"].is_object() && result["error"]["code"] == 33;
  }

  // The names in a folder, sorted.
  static std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
      out.push_back(e.path().filename().string());
    // A directory iterator gives no particular order, so without the sort the comparisons with
    // fixed lists would depend on the file system. The folder has to exist, or the iterator
    // throws.
    std::sort(out.begin(), out.end());
    return out;
  }

  // nandjob started without waiting for it; its output goes to log.
  static pid_t Start(const std::vector<std::string>& args, const fs::path& log) {
    // The child executes the command directly, with no shell between, so the returned number is
    // that of nandjob itself and a kill reaches it. The caller has to collect the process with
    // Wait, or with an AwaitFile that sees it end.
    const pid_t pid = fork();
    if (pid == 0) {
      const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 1);
      dup2(fd, 2);
      // These pointers refer to the strings in `args`, which live until execv has replaced the
      // process. The null pointer added last is how execv finds the end of the list.
      std::vector<char*> argv{const_cast<char*>(NANDJOB_EXE)};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(NANDJOB_EXE, argv.data());
      // Reached only when execv fails. _exit leaves the child without running the exit handlers
      // and stream flushes it copied from the test process, and Wait then reports 127.
      _exit(127);
    }
    return pid;
  }
  // Blocks until the process ends, and gives -1 for one killed by a signal. If AwaitFile has
  // already collected the process, waitpid finds no child, `raw` stays 0 and 0 comes back at once;
  // callers on that path ignore the value.
  static int Wait(pid_t pid) {
    int raw = 0;
    waitpid(pid, &raw, 0);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  // Polls until the file exists (true) or the process has ended (false).
  static bool AwaitFile(const fs::path& file, pid_t pid) {
    // Waits for at most about 30 seconds, 6000 turns of 5 ms. The file is looked for before the
    // process, so a file that is there wins even if its writer has ended. False can also mean that
    // the time ran out with the process still running, so callers follow it with Wait.
    for (int i = 0; i < 6000; ++i) {
      if (fs::exists(file)) return true;
      int raw = 0;
      if (waitpid(pid, &raw, WNOHANG) == pid) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // A short job on socket 1 ("BB: max allowed" 1000 leaves the skip scheme 24 blocks).
  std::string ShortJob(const std::string& extra_parameters = "", const std::string& steps = "") {
    // Both arguments are pasted in behind an existing element and must start with a comma. With `,
    // "verify"` as the steps, the list becomes ["erase", "program", "verify"]; the extra
    // parameters land right after the 1000 in the same way.
    return R"({"image": "image.bin",
               "parameters": {"Bad block handling type": 1, "BB: max allowed": 1000)" +
           extra_parameters + R"(}, "sockets": {"1": {}}, "steps": ["erase", "program")" + steps +
           "]}";
  }

  // Set in SetUp and removed with everything below it in TearDown. Relative names in a job, such
  // as "image.bin" or "first/socket1.bin", are found here because the job files are written here.
  fs::path dir_;
};

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave the helper and let the test go on. It belongs after result.json is parsed and before
// the first check that needs a working operation.
#define SKIP_WHILE_NOT_BUILT(result)                                                  \
  if (NotBuiltYet(result)) GTEST_SKIP() << "the algorithm reports an operation as not " \
                                           "supported: " << (result)["error"].dump()

TEST_F(NandJobTest, SkipExamplePassesOnFourSocketsAroundTheirBadBlocks) {
  const fs::path job = Example("skip.json");
  const CmdRun r = Nandjob("run " + job.string());
  const fs::path out = dir_ / "skip";
  // An ASSERT, because parsing the empty text of a missing file would throw and hide the command's
  // own message in stderr.
  ASSERT_TRUE(fs::exists(out / "result.json")) << r.err;
  const json res = json::parse(Slurp(out / "result.json"));
  SKIP_WHILE_NOT_BUILT(res);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(res["exit_status"], 0);
  EXPECT_EQ(res["scheme"]["id"], "0x01");
  EXPECT_EQ(res["scheme"]["name"], "Skip Bad Blocks");
  EXPECT_TRUE(res["error"].is_null());

  std::vector<std::string> names;
  for (const auto& st : res["steps"]) {
    names.push_back(st["step"]);
    // Steps may carry a null result, and those are passed over here; their names still go into the
    // list, so the order of the steps is checked in full.
    if (!st["result"].is_null()) {
      EXPECT_EQ(st["result"], 0) << st.dump();
      EXPECT_EQ(st["result_name"], "ALG_RESULT_OK");
    }
    EXPECT_GE(st["model_time_s"].get<double>(), 0.0);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"power_up", "erase", "blank_check", "program",
                                             "verify", "power_down"}));
  // Indexed by socket number minus one. These are the lists set for the sockets in skip.json, so
  // the two must be changed together.
  const std::vector<std::vector<u32>> bad = {{17, 300}, {}, {2, 3, 511}, {1000}};
  for (int s = 1; s <= 4; ++s) {
    const json& so = res["sockets"][std::to_string(s)];
    EXPECT_EQ(so["status"], "pass") << s;
    EXPECT_EQ(so["bad_blocks"].get<std::vector<u32>>(), bad[s - 1]) << s;
  }

  // Each device holds the image around its own bad blocks; bad blocks keep their marks.
  for (int s = 1; s <= 4; ++s)
    EXPECT_EQ(fs::file_size(out / ("socket" + std::to_string(s) + ".bin")), Layout::kImageBytes);
  const fs::path image = dir_ / "image.bin";
  // Block 16 lies before socket 1's first bad block and holds logical block 16. Past bad block 17
  // everything moves up by one, so physical 18 holds logical 17. Socket 2 has no bad block and
  // stays unshifted.
  EXPECT_EQ(DumpPage(out / "socket1.bin", 16, 5), DumpPage(image, 16, 5));
  EXPECT_EQ(DumpPage(out / "socket1.bin", 18, 0), DumpPage(image, 17, 0));
  EXPECT_EQ(DumpPage(out / "socket1.bin", 17, 0)[2048], 0x00);
  EXPECT_EQ(DumpPage(out / "socket2.bin", 17, 63), DumpPage(image, 17, 63));
  // Blocks 2 and 3 are bad here, so the shift is two: physical 4 holds logical 2, and physical 65
  // holds logical 63, the last block of the 64-block image.
  EXPECT_EQ(DumpPage(out / "socket3.bin", 4, 1), DumpPage(image, 2, 1));
  EXPECT_EQ(DumpPage(out / "socket3.bin", 65, 7), DumpPage(image, 63, 7));
  // past the image the devices are programmed with the padding, 0xFF
  EXPECT_EQ(DumpPage(out / "socket4.bin", 200, 0), std::vector<u8>(Layout::kPageBytes, 0xFF));

  const std::string log = Slurp(out / "eventlog.txt");
  EXPECT_NE(log.find("Bad blocking scheme = Skip Bad Blocks\n"), std::string::npos);
  EXPECT_TRUE(fs::exists(out / "debug.txt"));
  // the summary names every socket's verdict
  EXPECT_NE(r.out.find("socket 3: pass"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("PASS"), std::string::npos) << r.out;
}

// The examples on other devices: their images made by make-image --device from the job's own
// device section, the dumps in that device's layout.
TEST_F(NandJobTest, DeviceExamplesPassWithTheirOwnLayout) {
  // The lists depend on the job file's device as well as on its sockets: block 1500 or 2047 exists
  // on the first device, while 255 is the highest number used on the second.
  struct Case {
    const char* job;
    std::vector<std::vector<u32>> bad;
  };
  const Case cases[] = {{"skip-512x16.json", {{17, 300}, {}, {2, 3, 1500}, {2047}}},
                        {"skip-4096.json", {{17, 100}, {}, {2, 3, 200}, {255}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.job);
    fs::copy_file(fs::path(NANDJOB_EXAMPLES) / c.job, dir_ / c.job, fs::copy_options::overwrite_existing);
    const json spec = json::parse(Slurp(dir_ / c.job));
    const std::string image = spec["image"];
    // The single quotes carry the device's JSON through the shell with its double quotes intact.
    // The same text goes to ParseDevice below, so the command and the test work out their sizes
    // from one description.
    const CmdRun made = Nandjob("make-image " + (dir_ / image).string() + " --blocks 16 --device '" +
                                spec["device"].dump() + "'");
    ASSERT_EQ(made.status, 0) << made.err;
    const DeviceRecord device = nandjob::ParseDevice(spec["device"].dump());
    const nandjob::Layout lay(device);
    EXPECT_EQ(fs::file_size(dir_ / image), 16 * lay.block_bytes);

    const CmdRun r = Nandjob("run " + (dir_ / c.job).string() + " --quiet");
    EXPECT_EQ(r.status, 0) << r.err;
    const fs::path out = dir_ / fs::path(c.job).stem();
    const json res = json::parse(Slurp(out / "result.json"));
    for (int s = 1; s <= 4; ++s) {
      const json& so = res["sockets"][std::to_string(s)];
      EXPECT_EQ(so["status"], "pass") << s;
      EXPECT_EQ(so["bad_blocks"].get<std::vector<u32>>(), c.bad[s - 1]) << s;
      EXPECT_EQ(fs::file_size(out / ("socket" + std::to_string(s) + ".bin")), lay.image_bytes);
    }
    // socket 1 skips its block 17: logical block 16 would be there, past the image, erased
    const std::string dump = Slurp(out / "socket1.bin"), img = Slurp(dir_ / image);
    // The first 16 blocks come before bad block 17, so they match the image with no shift, spare
    // bytes included. Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole files.
    EXPECT_TRUE(dump.substr(0, 16 * lay.block_bytes) == img);
    // `mark_byte` is counted from the start of the spare area, hence the main bytes added first.
    // The mark must outlast the erase and program steps, since it is what tells a later job that
    // the block is bad.
    EXPECT_EQ(static_cast<u8>(dump[17 * lay.block_bytes + device.main_bytes + device.mark_byte]), 0x00);
    // Frees the four dumps before the next device writes its own, so the folder never holds both
    // sets.
    fs::remove_all(out);
  }
}

TEST_F(NandJobTest, ProgramFailureFailsOnlyThatSocket) {
  const CmdRun r = Nandjob("run " + Example("program-fail.json").string() + " --quiet");
  const json res = json::parse(Slurp(dir_ / "program-fail" / "result.json"));
  SKIP_WHILE_NOT_BUILT(res);
  // Status 1 means the job ran to its end and a socket failed. Status 2 is kept for jobs that
  // ended in an error or could not start.
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(r.out.empty()) << r.out;
  const json& s2 = res["sockets"]["2"];
  EXPECT_EQ(s2["status"], "fail");
  EXPECT_EQ(s2["failing_step"], "program");
  EXPECT_EQ(s2["operation"], "PROGRAM");
  // the program status of a page is collected while the next page starts, and reported with it
  const u32 address = std::stoul(s2["address"].get<std::string>(), nullptr, 16);
  // The address is hex text with the block above the low 12 bits. Both 0x5003 and 0x5004 are
  // accepted: 5 after the shift, and 3 or 4 in the low bits.
  EXPECT_EQ(address >> 12, 5u);
  EXPECT_TRUE((address & 0xFFF) == 3 || (address & 0xFFF) == 4) << s2["address"];
  for (const char* s : {"1", "3", "4"}) EXPECT_EQ(res["sockets"][s]["status"], "pass") << s;
}

TEST_F(NandJobTest, BitFlipsFailVerifyOnTheirSocket) {
  const CmdRun r = Nandjob("run " + Example("verify-fail.json").string());
  const json res = json::parse(Slurp(dir_ / "verify-fail" / "result.json"));
  SKIP_WHILE_NOT_BUILT(res);
  EXPECT_EQ(r.status, 1) << r.err;
  const json& s3 = res["sockets"]["3"];
  EXPECT_EQ(s3["status"], "fail");
  EXPECT_EQ(s3["failing_step"], "verify");
  const u32 address = std::stoul(s3["address"].get<std::string>(), nullptr, 16);
  // 40 is 0x28, so the accepted addresses run from 0x28000 to 0x28FFF. The test pins the block and
  // leaves the position within it open.
  EXPECT_EQ(address >> 12, 40u);
  for (const char* s : {"1", "2", "4"}) EXPECT_EQ(res["sockets"][s]["status"], "pass") << s;
  // the program step itself passed
  for (const auto& st : res["steps"])
    if (st["step"] == "program") {
      EXPECT_EQ(st["result"], 0);
    }
}

TEST_F(NandJobTest, DumpsStartTheNextJob) {
  // "BB: max allowed" 1000 leaves the skip scheme 24 blocks: a short job
  nandjob::WriteImage((dir_ / "image.bin").string(), 20, 5, false);
  // The device has 1024 blocks, and setting 1000 aside leaves 24. The 20-block image fits in those
  // even after moving past bad block 17 on socket 1 or 5 on socket 3; block 300 lies beyond the
  // part in use.
  const CmdRun first = Nandjob("run " + Write("first.json", R"({
    "image": "image.bin",
    "parameters": {"Bad block handling type": 1, "BB: max allowed": 1000},
    "sockets": {"1": {"bad_blocks": [17, 300]}, "3": {"bad_blocks": [5]}},
    "steps": ["erase", "program"]
  })").string() + " --quiet");
  const json res1 = json::parse(Slurp(dir_ / "first" / "result.json"));
  SKIP_WHILE_NOT_BUILT(res1);
  ASSERT_EQ(first.status, 0) << first.err;

  // the same devices, read, verified against what was read, then blank-checked: the blank
  // check fails; the read image is the one programmed
  nandjob::WriteImage((dir_ / "other.bin").string(), 3, 9, false);
  // The image named here differs from the one on the devices on purpose. A verify against
  // other.bin would fail, so its passing shows that the read step replaced the data to compare
  // with.
  const std::string job = R"({
    "image": "other.bin",
    "parameters": {"Bad block handling type": 1, "BB: max allowed": 1000},
    "sockets": {"1": {"contents": "first/socket1.bin"}, "3": {"contents": "first/socket3.bin"}},
    "steps": ["read", "verify", "blank_check"]
  })";
  const CmdRun second = Nandjob("run " + Write("again.json", job).string() + " --quiet");
  const json res2 = json::parse(Slurp(dir_ / "again" / "result.json"));
  EXPECT_EQ(second.status, 1) << second.err;
  // Index 0 is a step the runner puts in front of those the job lists, so "read", the first in the
  // job, is found at 1.
  EXPECT_EQ(res2["steps"][1]["step"], "read");
  EXPECT_EQ(res2["steps"][1]["result"], 0);
  EXPECT_EQ(res2["steps"][2]["step"], "verify");
  EXPECT_EQ(res2["steps"][2]["result"], 0);
  for (const char* s : {"1", "3"}) {
    EXPECT_EQ(res2["sockets"][s]["status"], "fail") << s;
    EXPECT_EQ(res2["sockets"][s]["failing_step"], "blank_check") << s;
  }
  EXPECT_FALSE(res2["sockets"].contains("2"));
  // the marks in the dump are the devices' bad blocks
  EXPECT_EQ(res2["sockets"]["1"]["bad_blocks"].get<std::vector<u32>>(), (std::vector<u32>{17, 300}));
  EXPECT_EQ(res2["sockets"]["3"]["bad_blocks"].get<std::vector<u32>>(), (std::vector<u32>{5}));
  // Read, verify and blank check must leave the device as it was, so the second dump equals the
  // one it started from byte for byte.
  EXPECT_EQ(Slurp(dir_ / "again" / "socket1.bin"), Slurp(dir_ / "first" / "socket1.bin"));
  // Socket 3 has bad block 5: physical 6 holds logical 5, while block 4 before it is not moved.
  EXPECT_EQ(DumpPage(dir_ / "again" / "socket3.bin", 6, 9), DumpPage(dir_ / "image.bin", 5, 9));
  EXPECT_EQ(DumpPage(dir_ / "again" / "socket3.bin", 4, 9), DumpPage(dir_ / "image.bin", 4, 9));
}

TEST_F(NandJobTest, SuperBoostWithTheOtpStepsAndProtect) {
  nandjob::WriteImage((dir_ / "otp.bin").string(), 4, 3, true);
  const std::string job = R"({
    "image": "otp.bin",
    "parameters": {"Bad block handling type": 1, "BB: max allowed": 1000},
    "fpga": "superboost",
    "sockets": {"2": {"bad_blocks": [1]}, "4": {}},
    "steps": ["erase", "program", "verify", "otp_program", "otp_verify", "protect"]
  })";
  const CmdRun r = Nandjob("run " + Write("sb.json", job).string() + " --quiet");
  const json res = json::parse(Slurp(dir_ / "sb" / "result.json"));
  SKIP_WHILE_NOT_BUILT(res);
  EXPECT_EQ(r.status, 0) << r.err;
  for (const auto& st : res["steps"])
    if (!st["result"].is_null()) {
      EXPECT_EQ(st["result"], 0) << st.dump();
    }
  EXPECT_EQ(res["fpga"]["version"], "0xF112");
  // the windows allowed Super-Boost and the algorithm took it
  EXPECT_NE(Slurp(dir_ / "sb" / "debug.txt").find("PV_SB"), std::string::npos);
  const std::string image = Slurp(dir_ / "otp.bin");
  for (const char* dump : {"socket2.bin", "socket4.bin"}) {
    const std::string d = Slurp(dir_ / "sb" / dump);
    // An ASSERT because substr throws when its start lies past the end of the string. The equal
    // sizes also show that the image with OTP data spans a whole device, which lets the two tails
    // be compared directly.
    ASSERT_EQ(d.size(), image.size());
    // the OTP pages after the blocks, and block 0 in place on both
    EXPECT_EQ(d.substr(Layout::kBlockAreaBytes), image.substr(Layout::kBlockAreaBytes)) << dump;
    EXPECT_EQ(d.substr(0, Layout::kBlockBytes), image.substr(0, Layout::kBlockBytes)) << dump;
  }
  // socket 2 skips its bad block 1
  EXPECT_EQ(DumpPage(dir_ / "sb" / "socket2.bin", 2, 0), DumpPage(dir_ / "otp.bin", 1, 0));
}

TEST_F(NandJobTest, AnErrorReportEndsTheJobWithStatusTwo) {
  // no "Bad block handling type": the scheme cannot be chosen
  const std::string job = R"({"image": "image.bin", "sockets": {"1": {}}, "steps": ["erase"]})";
  nandjob::WriteImage((dir_ / "image.bin").string(), 1, 1, false);
  const CmdRun r = Nandjob("run " + Write("noscheme.json", job).string());
  EXPECT_EQ(r.status, 2);
  const json res = json::parse(Slurp(dir_ / "noscheme" / "result.json"));
  ASSERT_TRUE(res["error"].is_object());
  // Unlike bad input, an error raised while the job runs still leaves a result.json, and that file
  // must give the same status as the process.
  EXPECT_EQ(res["exit_status"], 2);
  EXPECT_TRUE(res["scheme"].is_null());
  EXPECT_NE(res["sockets"]["1"]["status"], "pass");
  EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
  // The checks above hold for both kinds of error, so this test does not skip; the exact code and
  // text count only once the operation is supported.
  if (!NotBuiltYet(res)) {
    EXPECT_EQ(res["error"]["code"], 553);
    EXPECT_EQ(res["error"]["text"], "Missing parameter: Bad block handling type");
  }
}

TEST_F(NandJobTest, BadInputIsOneLineStatusTwoAndNoResult) {
  nandjob::WriteImage((dir_ / "image.bin").string(), 2, 1, false);
  {
    // Seeking to the size limit and writing one byte gives a file of kImageBytes + 1, the smallest
    // that is too large. The gap takes little disk space on file systems with sparse files. The
    // job file huge.json is made the same way against its own limit.
    std::ofstream big(dir_ / "big.bin", std::ios::binary);
    big.seekp(static_cast<std::streamoff>(Layout::kImageBytes));
    big.put(0);
  }
  {
    std::ofstream dump(dir_ / "short-dump.bin", std::ios::binary);
    dump << "not a dump";
  }
  {
    std::ofstream huge(dir_ / "huge.json", std::ios::binary);
    huge.seekp(static_cast<std::streamoff>(nandjob::kMaxJobFileBytes));
    huge.put(' ');
  }
  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here. A
  // command that simply opened these paths would hang, so it has to look at the file type first.
  ASSERT_EQ(mkfifo((dir_ / "fifo.json").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir_ / "fifo.bin").c_str(), 0600), 0);
  struct Case {
    std::string job;  // job file text; empty: the job file is `path`
    std::string expect;
    fs::path path = {};  // empty: does not exist
  };
  const std::string one = R"("sockets": {"1": {}})";
  // The out-of-range cases use the first value past the end: block 1024, page 64, byte 2112, bit
  // 8. Several cases name no socket and still expect their own message, so "no socket in the job"
  // must be reported after those other checks.
  const std::vector<Case> cases = {
      {"", "cannot read job file"},
      {R"({"image": "image.bin", "sockets": {"1": {}},)", "not valid JSON"},
      {R"({"image": "image.bin", "socket": {}})", "\"socket\": unknown key"},
      {R"({"image": "missing.bin"})", "\"image\": cannot read"},
      {R"({"image": "big.bin"})", "\"image\":"},
      {R"({"image": "image.bin", "sockets": {"0": {}}})", "\"sockets.0\""},
      {R"({"image": "image.bin", "sockets": {"2": {"bad_blocks": [1024]}}})",
       "\"sockets.2.bad_blocks[0]\": block 1024"},
      {R"({"image": "image.bin", "sockets": {"1": {"program_fail": [[3, 64]]}}})",
       "\"sockets.1.program_fail[0]\": page 64"},
      {R"({"image": "image.bin", "sockets": {"1": {"erase_fail": [5000]}}})",
       "\"sockets.1.erase_fail[0]\": block 5000"},
      {R"({"image": "image.bin", "sockets": {"4": {"bit_flips": [[1, 1, 2112, 0]]}}})",
       "\"sockets.4.bit_flips[0]\": byte 2112"},
      {R"({"image": "image.bin", "sockets": {"4": {"bit_flips": [[1, 1, 0, 8]]}}})",
       "\"sockets.4.bit_flips[0]\": bit 8"},
      {R"({"image": "image.bin", "sockets": {"3": {"contents": "short-dump.bin"}}})",
       "\"sockets.3.contents\": "},
      {R"({"image": "image.bin", "sockets": {"3": {"contents": "none.bin"}}})",
       "\"sockets.3.contents\": cannot read"},
      {R"({"image": "image.bin", "steps": ["erase", "burn"]})", "\"steps[1]\""},
      {R"({"image": "image.bin", "fpga": "fast"})", "\"fpga\""},
      {R"({"image": "image.bin", "parameters": {"Verify Level": null}})", "\"parameters.Verify Level\""},
      // numbers beyond a double, with their place
      {"{\"image\": \"image.bin\", " + one + ",\n \"parameters\": {\"x\": 1e400}}",
       "\"parameters.x\": the number 1e400 at line 2, column"},
      {R"({"image": "image.bin", "sockets": {"1": {"bit_flips": [[1, 2, 3, 4], [1, -1E999]]}}})",
       "\"sockets.1.bit_flips[1][1]\": the number -1E999"},
      // "0x..." is hex digits only
      {R"({"image": "image.bin", "sockets": {"1": {"bad_blocks": ["0x-FFFFFFFFFFFFFFFF"]}}})",
       "\"sockets.1.bad_blocks[0]\": \"0x-FFFFFFFFFFFFFFFF\" is not a hex number"},
      {R"({"image": "image.bin", "fpga": {"version": "0x+F116"}, )" + one + "}",
       "\"fpga.version\": \"0x+F116\" is not a hex number"},
      {R"({"image": "image.bin", "parameters": {"Spare area": "0x 1"}, )" + one + "}",
       "\"parameters.Spare area\": \"0x 1\" is not a hex number"},
      {R"({"image": "image.bin", "parameters": {"Spare area": "0x"}, )" + one + "}",
       "\"parameters.Spare area\": \"0x\" is not a hex number"},
      // a key given twice
      {R"({"image": "image.bin", "image": "big.bin", )" + one + "}",
       "\"image\": the key is given twice"},
      {R"({"image": "image.bin", "sockets": {"1": {}, "1": {"bad_blocks": [3]}}})",
       "\"sockets.1\": the key is given twice"},
      {R"({"image": "image.bin", "parameters": {"a": 1, "b": 2, "a": 1}, )" + one + "}",
       "\"parameters.a\": the key is given twice"},
      // nothing to program
      {R"({"image": "image.bin"})", "\"sockets\": no socket in the job"},
      {R"({"image": "image.bin", "sockets": {}})", "\"sockets\": no socket in the job"},
      // job files that are not regular files, or larger than a job file can be
      {"", "cannot read job file " + (dir_ / "fifo.json").string() + " (not a regular file)",
       dir_ / "fifo.json"},
      {"", "cannot read job file /dev/zero (not a regular file)", "/dev/zero"},
      {"", "cannot read job file " + (dir_ / "huge.json").string() + " (larger than",
       dir_ / "huge.json"},
      {"", "(a folder)", dir_},
      {R"({"image": "fifo.bin", )" + one + "}",
       "\"image\": cannot read " + (dir_ / "fifo.bin").string() + " (not a regular file)"},
      {R"({"image": "image.bin", "sockets": {"1": {"contents": "/dev/zero"}}})",
       "\"sockets.1.contents\": cannot read /dev/zero (not a regular file)"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string name = "bad" + std::to_string(i);
    // Three kinds of case: text to write as the job file, a path to something that is there but
    // unusable, and neither, which leaves the name of a file that does not exist.
    const fs::path job = !cases[i].job.empty()  ? Write(name + ".json", cases[i].job)
                         : cases[i].path.empty() ? dir_ / (name + ".json")
                                                 : cases[i].path;
    // an earlier run's result, and a result cut short
    const fs::path out = dir_ / name;
    fs::create_directories(out);
    std::ofstream(out / "result.json") << R"({"exit_status": 0})";
    std::ofstream(out / "result.json.tmp") << R"({"exit_st)";
    // The folder is given outright because some job paths, such as /dev/zero, would not lead to
    // the one prepared above. A hang becomes status 124 from timeout after 60 seconds and fails
    // the check for 2.
    const CmdRun r = Nandjob("run " + job.string() + " --out " + out.string(), "timeout 60 ");
    EXPECT_EQ(r.status, 2) << cases[i].job;
    const auto lines = Lines(r.err);
    ASSERT_EQ(lines.size(), 1u) << cases[i].job << "\n" << r.err;
    EXPECT_NE(lines[0].find(cases[i].expect), std::string::npos) << lines[0];
    // The planted files must be gone although no step ran: a script that looks for result.json
    // alone would otherwise read exit status 0 from before.
    EXPECT_FALSE(fs::exists(out / "result.json")) << cases[i].job;
    EXPECT_FALSE(fs::exists(out / "result.json.tmp")) << cases[i].job;
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
}

TEST_F(NandJobTest, ABadRunLeavesNoEarlierResultBehind) {
  nandjob::WriteImage((dir_ / "image.bin").string(), 1, 1, false);
  fs::create_directories(dir_ / "job");
  std::ofstream(dir_ / "job" / "result.json") << R"({"exit_status": 0})";
  // a dump that cannot be read: the earlier result must not pass for this run's
  const fs::path job = Write("job.json", R"({"image": "image.bin", "sockets": {"1": {"contents": "x.bin"}}})");
  EXPECT_EQ(Nandjob("run " + job.string()).status, 2);
  EXPECT_FALSE(fs::exists(dir_ / "job" / "result.json"));

  // The same file name as before, so this run uses the same output folder, "job".
  const fs::path good = Write("job.json", R"({"image": "image.bin", "sockets": {"1": {}}, "steps": []})");
  const CmdRun r = Nandjob("run " + good.string() + " --quiet");
  const json res = json::parse(Slurp(dir_ / "job" / "result.json"));
  // With no steps in the list the status itself is left open; what must hold is that the file and
  // the process agree on it.
  EXPECT_EQ(res["exit_status"], r.status);
  EXPECT_FALSE(fs::exists(dir_ / "job" / "result.json.tmp"));
}

TEST_F(NandJobTest, OutputFolderProblemsAreOneLineStatusTwoAndNoResult) {
  nandjob::WriteImage((dir_ / "image.bin").string(), 2, 1, false);
  // a job whose event log outgrows its debug output: each verify posts a line per window,
  // while the debug output lists every registered scheme (a list that grows, so verifies are
  // added until the log is the larger)
  std::string chatty;
  u64 debug_bytes = 0, log_bytes = 0, log_limit = 0;
  // Tries 40, 80, 160, 320 and 640 verifies and stops at the first log larger than the limit. The
  // job text and the limit of that last turn are used by the eventlog_full case below.
  for (int n = 40; n <= 640; n *= 2) {
    std::string verifies;
    for (int i = 0; i < n; ++i) verifies += ", \"verify\"";
    chatty = ShortJob(R"(, "Debug Messages in Eventlog": 1)", verifies);
    ASSERT_EQ(Nandjob("run " + Write("chatty.json", chatty).string() + " --quiet").status, 0);
    debug_bytes = fs::file_size(dir_ / "chatty" / "debug.txt");
    log_bytes = fs::file_size(dir_ / "chatty" / "eventlog.txt");
    // files the run may write are limited to this many 512-byte blocks
    log_limit = debug_bytes / 512 + 2;
    if (log_bytes > log_limit * 512) break;
  }
  ASSERT_GT(log_bytes, log_limit * 512) << "the event log must outgrow the debug output";
  // A process that writes past its file size limit is normally killed by SIGXFSZ. With the signal
  // ignored, which exec passes on to nandjob, the write fails with "File too large" and the
  // command can report it. The limit applies to each file separately, in blocks of 512 bytes.
  const auto limit = [](u64 blocks) {
    return "trap '' XFSZ; ulimit -f " + std::to_string(blocks) + "; exec ";
  };

  // `name` is also the output folder. `setup` runs before the command and may fill that folder;
  // `check` runs after it and receives the same path.
  struct Case {
    std::string name;
    std::function<std::string(const fs::path& out)> setup;  // the job file's path
    std::string shell;                                      // before the command
    std::string expect;
    std::function<void(const fs::path& out)> check;         // beyond: no result of this run
  };
  const auto stale = [](const fs::path& out) {
    fs::create_directories(out);
    std::ofstream(out / "socket2.bin") << "earlier";
  };
  // For cases refused before anything is replaced. The exact listing shows that the run neither
  // cleared old dumps nor left new files, since it must settle whether it can go on before it
  // deletes anything.
  const auto untouched = [](const fs::path& out) {
    EXPECT_EQ(Names(out), (std::vector<std::string>{"result.json", "socket2.bin"}));
    EXPECT_EQ(Slurp(out / "socket2.bin"), "earlier");
  };
  const auto nothing_written = [](const fs::path& out) {
    // The test for existence comes first because is_empty throws on a missing folder. Names is
    // evaluated only when the check fails, and then the folder exists.
    EXPECT_TRUE(!fs::exists(out) || fs::is_empty(out)) << ::testing::PrintToString(Names(out));
  };
  const std::vector<Case> cases = {
      {"unremovable",
       [&](const fs::path& out) {
         // a result that cannot be removed (a folder with a file in it; as a read-only folder
         // does to a user that is not root)
         stale(out);
         fs::create_directories(out / "result.json");
         std::ofstream(out / "result.json" / "x") << "x";
         return Write("unremovable.json", ShortJob()).string();
       },
       "", "cannot remove the earlier result",
       [&](const fs::path& out) {
         untouched(out);
         EXPECT_TRUE(fs::is_directory(out / "result.json"));
       }},
      {"job_is_result",
       [&](const fs::path& out) {
         // The job file is itself the result.json this run would remove as out of date. It has to
         // be noticed before the removal, or the user's job would be lost.
         stale(out);
         std::ofstream(out / "result.json") << ShortJob();
         return (out / "result.json").string();
       },
       "", "cannot read job file " + (dir_ / "job_is_result" / "result.json").string() +
               " (the output folder's result.json, which this run replaces)",
       [&](const fs::path& out) {
         untouched(out);
         EXPECT_EQ(Slurp(out / "result.json"), ShortJob());
       }},
      {"image_is_result",
       [&](const fs::path& out) {
         // The same conflict through an input named inside the job: the clash is known only after
         // the job is parsed, so the old result must still be there at that point.
         stale(out);
         fs::copy_file(dir_ / "image.bin", out / "result.json");
         return Write("image_is_result.json",
                      R"({"image": "image_is_result/result.json", "sockets": {"1": {}}})").string();
       },
       "", "\"image\": cannot read " + (dir_ / "image_is_result" / "result.json").string() +
               " (the output folder's result.json",
       [&](const fs::path& out) {
         untouched(out);
         EXPECT_EQ(Slurp(out / "result.json"), Slurp(dir_ / "image.bin"));
       }},
      {"contents_is_result",
       [&](const fs::path& out) {
         stale(out);
         std::ofstream(out / "result.json") << "a dump";
         return Write("contents_is_result.json", R"({"image": "image.bin",
             "sockets": {"1": {"contents": "contents_is_result/result.json"}}})").string();
       },
       "", "\"sockets.1.contents\": cannot read " +
               (dir_ / "contents_is_result" / "result.json").string() + " (the output folder's",
       [&](const fs::path& out) {
         untouched(out);
         EXPECT_EQ(Slurp(out / "result.json"), "a dump");
       }},
      {"debug_full", [&](const fs::path&) { return Write("debug_full.json", ShortJob()).string(); },
       limit(1), "debug.txt (File too large)", nothing_written},
      {"eventlog_full",
       [&](const fs::path&) { return Write("eventlog_full.json", chatty).string(); },
       limit(log_limit), "eventlog.txt (File too large)", nothing_written},
      {"dump_full", [&](const fs::path&) { return Write("dump_full.json", ShortJob()).string(); },
       limit(2048), "socket1.bin (File too large)", nothing_written},
  };
  for (const Case& c : cases) {
    const fs::path out = dir_ / c.name;
    // This has to come before the command, since it creates the job file and, for some cases, the
    // folder's old contents.
    const std::string job = c.setup(out);
    const CmdRun r = Nandjob("run " + job + " --quiet --out " + out.string(), c.shell);
    EXPECT_EQ(r.status, 2) << c.name << ": " << r.err;
    const auto lines = Lines(r.err);
    ASSERT_EQ(lines.size(), 1u) << c.name << "\n" << r.err;
    EXPECT_NE(lines[0].find(c.expect), std::string::npos) << c.name << ": " << lines[0];
    c.check(out);
  }
}

TEST_F(NandJobTest, TheFolderHoldsOnlyThisRunsOutputs) {
  nandjob::WriteImage((dir_ / "image.bin").string(), 2, 1, false);
  const fs::path out = dir_ / "job";
  fs::create_directories(out);
  // an earlier run on four sockets, one cut short while it wrote its outputs, and a file of the
  // user's own
  for (const char* f : {"socket1.bin", "socket2.bin", "socket3.bin", "socket4.bin", "eventlog.txt",
                        "debug.txt", "socket3.bin.tmp", "result.json.tmp", "debug.txt.tmp"})
    std::ofstream(out / f) << "earlier";
  std::ofstream(out / "notes.txt") << "mine";
  const CmdRun r = Nandjob("run " + Write("job.json", ShortJob()).string() + " --quiet");
  ASSERT_EQ(r.status, 0) << r.err;
  // The job has socket 1 alone, so dumps of sockets 2 to 4 would be taken for its results if they
  // stayed. The unfinished .tmp files go as well, while notes.txt, a name the command does not
  // use, is kept.
  EXPECT_EQ(Names(out), (std::vector<std::string>{"debug.txt", "eventlog.txt", "notes.txt",
                                                  "result.json", "socket1.bin"}));
  // A dump covers the whole device, however short the image: two blocks were programmed here.
  EXPECT_EQ(fs::file_size(out / "socket1.bin"), Layout::kImageBytes);
  EXPECT_NE(Slurp(out / "debug.txt"), "earlier");
  EXPECT_NE(Slurp(out / "eventlog.txt"), "earlier");
  const json res = json::parse(Slurp(out / "result.json"));
  EXPECT_EQ(res["exit_status"], 0);
  EXPECT_EQ(res["sockets"].size(), 1u);
  EXPECT_EQ(Slurp(out / "notes.txt"), "mine");
}

TEST_F(NandJobTest, AnInterruptedRunLeavesNoResultAndNoCutDump) {
  nandjob::WriteImage((dir_ / "image.bin").string(), 2, 1, false);
  std::string text = ShortJob();
  // The 7 characters replaced are `"1": {}`. Three sockets give three dumps to write, so there is
  // a moment when one is finished and another is under way.
  text.replace(text.find(R"("1": {})"), 7, R"("1": {}, "2": {}, "4": {})");
  const fs::path job = Write("job.json", text);
  const fs::path out = dir_ / "job";
  fs::create_directories(out);
  std::ofstream(out / "result.json") << R"({"exit_status": 0})";
  const pid_t pid = Start({"run", job.string(), "--quiet"}, dir_ / "log.txt");
  // killed while it writes the second dump
  if (!AwaitFile(out / "socket2.bin.tmp", pid)) {
    // The process has ended or the wait ran out; this call makes sure it is gone before the test
    // returns and TearDown removes the folder.
    Wait(pid);
    GTEST_SKIP() << "the run ended before it was interrupted: " << Slurp(dir_ / "log.txt");
  }
  // SIGKILL cannot be caught, so the command gets no chance to tidy up, and the folder shows
  // exactly what its order of writing guarantees. Waiting afterwards ensures that nothing more is
  // written while the checks look.
  kill(pid, SIGKILL);
  Wait(pid);
  EXPECT_FALSE(fs::exists(out / "result.json"));
  // Socket 1 is included although its dump was complete when the second was begun: final names may
  // appear only after the whole set is written, so that a partial set is not mistaken for a
  // result.
  for (int s = 1; s <= 4; ++s)
    EXPECT_FALSE(fs::exists(out / ("socket" + std::to_string(s) + ".bin"))) << s;

  // the next run starts from a clean folder
  const CmdRun r = Nandjob("run " + job.string() + " --quiet");
  EXPECT_EQ(r.status, 0) << r.err;
  // The .tmp files left by the killed run must not remain, and the folder must not count as still
  // in use by it.
  EXPECT_EQ(Names(out), (std::vector<std::string>{"debug.txt", "eventlog.txt", "result.json",
                                                  "socket1.bin", "socket2.bin", "socket4.bin"}));
}

TEST_F(NandJobTest, ASecondRunRefusesAFolderInUse) {
  const fs::path job = Example("skip.json");
  const fs::path out = dir_ / "skip";
  // Started without waiting, because the second command has to run while this one is at work on
  // its four sockets.
  const pid_t first = Start({"run", job.string(), "--quiet"}, dir_ / "log.txt");
  // the first run holds the folder from before it writes its first output
  if (!AwaitFile(out / "debug.txt.tmp", first)) {
    Wait(first);
    GTEST_SKIP() << "the first run ended before the second started: " << Slurp(dir_ / "log.txt");
  }
  nandjob::WriteImage((dir_ / "other.bin").string(), 1, 9, false);
  const fs::path other =
      Write("other.json", R"({"image": "other.bin", "sockets": {"2": {}}, "steps": ["erase"]})");
  const CmdRun second = Nandjob("run " + other.string() + " --out " + out.string());
  EXPECT_EQ(second.status, 2);
  const auto lines = Lines(second.err);
  ASSERT_EQ(lines.size(), 1u) << second.err;
  EXPECT_NE(lines[0].find("the output folder " + out.string() + " is in use by another run"),
            std::string::npos)
      << lines[0];
  EXPECT_TRUE(second.out.empty()) << second.out;

  // the first run finishes as if alone
  EXPECT_EQ(Wait(first), 0) << Slurp(dir_ / "log.txt");
  // Had the second run cleared or written anything before being refused, a dump would be missing
  // here or another name would appear.
  EXPECT_EQ(Names(out), (std::vector<std::string>{"debug.txt", "eventlog.txt", "result.json",
                                                  "socket1.bin", "socket2.bin", "socket3.bin",
                                                  "socket4.bin"}));
  const json res = json::parse(Slurp(out / "result.json"));
  // The second job was other.json, so the path stored here shows whose result this is.
  EXPECT_EQ(res["job"], job.string());
  EXPECT_EQ(res["exit_status"], 0);
  // one run's debug output: the module started and ended once
  const std::string debug = Slurp(out / "debug.txt");
  // The first and the last occurrence being at the same place means the text does not appear
  // twice, as it would if two runs had written to this file.
  EXPECT_EQ(debug.find("HVAlgorithm Constructed"), debug.rfind("HVAlgorithm Constructed"));
}

TEST_F(NandJobTest, SchemesListsTheRegistryInOrder) {
  const CmdRun r = Nandjob("schemes");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto lines = Lines(r.out);
  // An ASSERT, since the first two lines are read by index below.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "0x0\tNone\tBBMgr_None") << r.out;
  EXPECT_EQ(lines[1], "0x1\tSkip Bad Blocks\tBBMgr_Skip") << r.out;
  // Two tabs separate the three fields: id, name and file. A tab inside a scheme's name would
  // break scripts that split on it.
  for (const auto& l : lines) EXPECT_EQ(std::count(l.begin(), l.end(), '\t'), 2) << l;

  const CmdRun j = Nandjob("schemes --json");
  ASSERT_EQ(j.status, 0) << j.err;
  const json list = json::parse(j.out);
  ASSERT_EQ(list.size(), lines.size());
  // The id is written without padding here, "0x1", while result.json gives the same scheme as
  // "0x01". Code that matches the two has to compare them as numbers.
  EXPECT_EQ(list[1]["id"], "0x1");
  EXPECT_EQ(list[1]["name"], "Skip Bad Blocks");
  EXPECT_EQ(list[1]["file"], "BBMgr_Skip");
}

TEST_F(NandJobTest, CommandLine) {
  const CmdRun help = Nandjob("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("run"), std::string::npos);
  EXPECT_NE(help.out.find("schemes"), std::string::npos);
  const CmdRun version = Nandjob("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.out.find("nandjob"), std::string::npos);
  // No command, an unknown command, a missing job file argument and an unknown option. Like bad
  // jobs, they end with status 2 and one line on stderr.
  for (const char* args : {"", "fly", "run", "run a.json --bogus"}) {
    const CmdRun r = Nandjob(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_EQ(Lines(r.err).size(), 1u) << args << ": " << r.err;
  }
}

TEST(NandJobImage, PagesKeepTheMarkBytesErased) {
  const auto a = nandjob::ImagePage(1, 17, 3);
  ASSERT_EQ(a.size(), Layout::kPageBytes);
  // The mark of a bad block is a 0x00 in the first spare byte. An image with other data in these
  // two bytes would make good blocks look bad in a dump used as the contents of a later job.
  EXPECT_EQ(a[2048], 0xFF);
  EXPECT_EQ(a[2049], 0xFF);
  EXPECT_NE(a, nandjob::ImagePage(1, 17, 4));
  EXPECT_NE(a, nandjob::ImagePage(2, 17, 3));
  // A page depends on the three arguments and nothing else, so calling again gives the same bytes;
  // the two checks before it show that changing the first or the last of them changes the page.
  EXPECT_EQ(a, nandjob::ImagePage(1, 17, 3));
}

}  // namespace

namespace {

// Feeds event log lines to the parser. Socket 4 is posted twice and the later list replaces 9. For
// socket 1 the indented " 4, 5," continues the list, but " 77," follows an unrelated line and
// belongs to no socket. The numbers listed count, not the <25> in the heading.
TEST(NandJobBadBlocks, ListsComeFromTheLastPostingOfEachSocket) {
  std::array<nandjob::SocketRecord, 4> s{};
  nandjob::ParseBadBlockLists(
      {"Skt4 bad blocks= < 1> 9,", "Skt1 bad blocks= <25> found(only 20 listed) 1, 2, 3,",
       " 4, 5,", "Bad blocking scheme = Skip Bad Blocks", " 77,", "Skt2 bad blocks= <disabled> ",
       "Skt4 bad blocks= < 2> 1000, 1001,", "Skt3 bad blocks= < 0>"},
      s);
  EXPECT_EQ(s[0].bad_blocks, (std::vector<u32>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(s[0].bad_blocks_known);
  EXPECT_TRUE(s[1].bad_blocks.empty());
  // The flag tells an empty list that was posted, "< 0>", from a socket about which nothing was
  // said; the vector alone looks the same in both cases.
  EXPECT_TRUE(s[2].bad_blocks_known);
  EXPECT_TRUE(s[2].bad_blocks.empty());
  EXPECT_EQ(s[3].bad_blocks, (std::vector<u32>{1000, 1001}));
}

}  // namespace
