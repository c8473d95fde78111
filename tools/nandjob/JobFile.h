// A job for the simulated programmer, as read from its JSON job file.
#pragma once
#include <array>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "alg/devdef.h"
#include "platform/types.h"

namespace nandjob {

// A job file that cannot be used; the text names the key or the problem.
class JobError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct FpgaChoice {
  std::string name;  // one of the named variants, or "custom"
  u16 version = 0;   // custom only
  u8 revision = 0;   // custom only
};

struct SocketSpec {
  bool present = false;
  std::vector<u32> bad_blocks;
  std::vector<std::array<u32, 2>> program_fail;  // block, page
  std::vector<u32> erase_fail;
  std::vector<std::array<u32, 4>> bit_flips;     // block, page, byte, bit
  bool never_ready = false;
  std::vector<u8> id;                            // ID bytes the device answers instead
  std::string contents;                          // starting contents (path, resolved)
};

using ParamValue = std::variant<u32, std::string>;

// Blocks the host selects for its steps, first to last inclusive.
struct BlockRange {
  u32 first = 0;
  u32 last = 0;
};

struct JobSpec {
  std::string job_path;
  std::string image;  // resolved path
  std::map<std::string, ParamValue> parameters;
  FpgaChoice fpga{"accelerated"};
  // The device in every socket, and the module built for it (default: this build's device).
  DeviceRecord device;
  std::array<SocketSpec, 4> sockets;  // index = operator socket - 1
  std::vector<std::string> steps;
  // The host's block selection (default: every block).
  std::optional<BlockRange> block_range;
};

// Steps a job may name, and the FPGA variants by name.
const std::vector<std::string>& KnownSteps();
const std::vector<std::string>& KnownFpgas();

// A `device` object (JSON text, as in a job file), read as strictly as a job file; throws
// JobError naming the key.
DeviceRecord ParseDevice(const std::string& text);

// The largest job file read.
constexpr u64 kMaxJobFileBytes = u64{16} << 20;

// Reads and checks a job file (a regular file of at most kMaxJobFileBytes); throws JobError
// naming the problem.
JobSpec LoadJob(const std::string& path);
// The same from JSON text; relative paths resolve against base_dir.
JobSpec ParseJob(const std::string& text, const std::string& base_dir);

}  // namespace nandjob
