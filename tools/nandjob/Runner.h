// Runs a job on a simulated programmer as the host software does: loads the module and takes
// the algorithm object through the start-up handshake, then Initialize, PowerUp, the job's steps
// (the paged ones over windows of the image), PowerDown and the destroy request. Writes the
// output folder: the devices' contents, the event log, the debug channel and, last, result.json.
#pragma once
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "include/AlgorithmTypes.h"
#include "platform/types.h"
#include "sim/Fpga.h"
#include "tools/nandjob/Files.h"
#include "tools/nandjob/JobFile.h"

namespace nandjob {

// A device as the host lays out its image: blocks of pages (main then spare bytes), then the
// OTP pages. The constants are this build's device.
struct Layout {
  static constexpr u32 kBlocks = 1024;
  static constexpr u32 kPagesPerBlock = 64;
  static constexpr u32 kPageBytes = 2048 + 64;
  static constexpr u32 kOtpPages = 30;
  static constexpr u32 kOtpFirstDevicePage = 2;  // OTP sector blocks + i is OTP page 2 + i
  static constexpr u64 kBlockBytes = static_cast<u64>(kPagesPerBlock) * kPageBytes;
  static constexpr u64 kBlockAreaBytes = kBlocks * kBlockBytes;
  static constexpr u64 kImageBytes = kBlockAreaBytes + static_cast<u64>(kOtpPages) * kPageBytes;

  explicit Layout(const DeviceRecord& d = {})
      : blocks(d.blocks),
        pages_per_block(d.pages_per_block),
        page_bytes(d.PageBytes()),
        otp_pages(d.OtpPages()),
        block_bytes(d.BlockBytes()),
        block_area_bytes(d.OtpImageBase()),
        image_bytes(d.ImageBytes()) {}
  u32 blocks, pages_per_block, page_bytes, otp_pages;
  u64 block_bytes, block_area_bytes, image_bytes;
};

// The simulated device of a socket built as the record describes (geometry, address cycles, ID
// bytes, factory marks).
sim::NandConfig NandConfigFor(const DeviceRecord& d);

// Blocks the host hands over per paged call.
constexpr u32 kWindowBlocks = 64;

struct StepRecord {
  std::string name;
  std::optional<int> result;  // ALG_RESULT; none for power-up/-down and skipped steps
  bool skipped = false;       // no socket was left to run it on
  bool error_report = false;  // the host call ended with an error report
  u64 model_ns = 0;
  u64 cpu_ns = 0;
  u64 wall_ns = 0;
  // Per DUT: bus cycles and device work during the step.
  std::array<sim::BusCycleCounts, 4> cycles{};
  std::array<u64, 4> programs{};
  std::array<u64, 4> reads{};
};

struct SocketRecord {
  bool present = false;
  bool failed = false;
  std::string fail_step;
  int fail_op = 0;
  u32 fail_address = 0;
  std::vector<u32> bad_blocks;
  bool bad_blocks_known = false;  // the algorithm posted the list
};

struct ErrorRecord {
  u32 code = 0;
  u16 line = 0;
  std::string file;
  std::string text;
  bool has_text = false;
  std::string during;  // host call that ended with it
};

struct JobResult {
  u32 scheme_id = 0;
  std::string scheme_name;
  bool scheme_known = false;
  u16 fpga_version = 0;
  u8 fpga_revision = 0;
  std::vector<StepRecord> steps;               // power_up, the job's steps, power_down
  std::array<SocketRecord, 4> sockets;         // index = operator socket - 1
  std::optional<ErrorRecord> error;
  u64 model_ns = 0;
  u64 wall_ns = 0;
  u64 cpu_ns = 0;
  u64 host_peak_bytes = 0;

  // 0 every socket with a device passed, 1 a socket failed, 2 the job could not run.
  int ExitStatus() const;
};

struct RunOptions {
  std::string out_dir;
  bool progress = false;  // progress bar on stderr
  bool write_dumps = true;
};

// The FPGA variant (version, revision) a job names.
sim::FpgaConfig FpgaFor(const FpgaChoice& choice);

// Reads the job's image (padded to the device layout with 0xFF) and each socket's starting
// contents; throws JobError naming the file and the problem.
std::vector<u8> LoadImage(const JobSpec& job);
void CheckInputs(const JobSpec& job);

// Runs the job and writes its output folder (see OutputFolder). Throws JobError for inputs it
// cannot use (the folder's earlier result is gone then, and nothing else is written), and for
// outputs it cannot write (then no result is written).
JobResult RunJob(const JobSpec& job, const RunOptions& options, OutputFolder& folder);
// The same on options.out_dir, locked for the run.
JobResult RunJob(const JobSpec& job, const RunOptions& options);

// The sockets' bad-block lists from the event log: the algorithm's last posting of each socket
// ("Skt4 bad blocks= < 2> 17, 300,", long lists continued on further lines).
void ParseBadBlockLists(const std::vector<std::string>& log, std::array<SocketRecord, 4>& out);

// Names of results and operations as the host shows them.
const char* ResultName(int result);
const char* OpName(int op);

}  // namespace nandjob
