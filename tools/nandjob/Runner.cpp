/*
 * Runs a job on the simulated programmer, from checking its inputs to publishing the output
 * folder. RunJob clears the old result, loads the image and hands over to JobRun, which builds the
 * programmer, sets up the host, starts the module and works through the steps. A step passes
 * through Measured for skipping and counters, Step for the choice of operation, and Call, which
 * turns a HostError into the recorded error that ends the job. Failure reports arrive by callback
 * during a step and mark sockets in the shared result_, which later decides whether further steps
 * run. The outputs are written after the module is gone, because they need the complete log and
 * final device contents.
 */
#include "tools/nandjob/Runner.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sstream>

#include "bbm/BadBlockMgr.h"
#include "host/LM_Phapi.h"
#include "host/lm_alg.h"
#include "include/FlashAlg64.h"
#include "platform/debug.h"
#include "sim/BoardMap.h"
#include "sim/Module.h"
#include "sim/Programmer.h"
#include "tools/nandjob/Files.h"
#include "tools/nandjob/Report.h"

namespace nandjob {

namespace fs = std::filesystem;

namespace {

// CPU time of the whole process, all threads included. The callers use differences between two
// readings.
u64 CpuNs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<u64>(ts.tv_sec) * 1000000000ull + static_cast<u64>(ts.tv_nsec);
}

// The steady clock does not jump when the system time is set, so differences stay valid; a single
// reading has no meaning as a date.
u64 WallNs() {
  return static_cast<u64>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count());
}

// Turns the zero-based index into the socket number of the job file: Key(0, "contents") gives
// "sockets.1.contents".
std::string Key(int socket_index, const std::string& field) {
  return "sockets." + std::to_string(socket_index + 1) + "." + field;
}

[[noreturn]] void Bad(const std::string& key, const std::string& what) {
  throw JobError("\"" + key + "\": " + what);
}

void CheckBlock(const Layout& lay, u32 block, const std::string& key) {
  if (block >= lay.blocks)
    Bad(key, "block " + std::to_string(block) + " is beyond the device (blocks 0 to " +
                 std::to_string(lay.blocks - 1) + ")");
}

void CheckPage(const Layout& lay, u32 page, const std::string& key) {
  if (page >= lay.pages_per_block)
    Bad(key, "page " + std::to_string(page) + " is beyond the block (pages 0 to " +
                 std::to_string(lay.pages_per_block - 1) + ")");
}

std::string Lead(const std::string& key, const std::string& path) {
  return "\"" + key + "\": cannot read " + path;
}

u64 FileSize(const std::string& path, const std::string& key) {
  return InFile(path, Lead(key, path)).size();
}

// A short read is an error, so the caller gets the complete file or an exception, not a partly
// filled buffer.
std::vector<u8> ReadFile(const std::string& path, const std::string& key) {
  InFile in(path, Lead(key, path));
  std::vector<u8> data(in.size());
  if (in.Read(data.data(), data.size()) != data.size()) Bad(key, "cannot read all of " + path);
  return data;
}

// One line per post: a trailing line break goes, inner ones are shown as \n.
std::string LogLine(const std::string& post) {
  // All trailing breaks go before the escaping, or they would show up as text: "a\r\n\n" becomes
  // "a". Escaping the inner ones keeps one post on one line of eventlog.txt.
  std::string t = post;
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
  std::string out;
  for (char c : t) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

// A progress bar on stderr. Start sets the total, Tick adds one and End wipes the line. A total of
// 0 draws nothing, which also keeps Draw from dividing by zero.
class Progress {
 public:
  explicit Progress(bool on) : on_(on) {}
  void Start(const std::string& step, u64 todo) {
    step_ = step;
    todo_ = todo;
    done_ = 0;
    // A value Draw cannot compute, as its own end at 200, so the first call after Start draws the
    // bar.
    shown_ = ~0ull;
    Draw();
  }
  void Tick() {
    // Ticks beyond the total are dropped, which keeps the bar within its width.
    if (done_ < todo_) ++done_;
    Draw();
  }
  void End() {
    // Return to the start of the line and erase it, so the next text does not land behind the bar.
    // Clearing the step name makes a second End do nothing.
    if (on_ && !step_.empty()) std::fprintf(stderr, "\r\033[K");
    step_.clear();
  }

 private:
  void Draw() {
    if (!on_ || todo_ == 0) return;
    const u64 width = 30;
    const u64 filled = done_ * width / todo_;
    // Redraws happen in half-percent steps to limit terminal output: with 1024 blocks, 5 done
    // gives 0 and 6 done gives 1, so the sixth tick is the first to redraw.
    const u64 shown = done_ * 200 / todo_;
    if (shown == shown_) return;
    shown_ = shown;
    std::string bar(filled, '#');
    bar.resize(width, '.');
    std::fprintf(stderr, "\r  %-12s [%s] %llu/%llu blocks", step_.c_str(), bar.c_str(),
                 static_cast<unsigned long long>(done_), static_cast<unsigned long long>(todo_));
    std::fflush(stderr);
  }

  bool on_;
  std::string step_;
  u64 todo_ = 0, done_ = 0, shown_ = ~0ull;
};

// Writes the layout that LoadContents reads and that Paged uses for its offsets: the blocks in
// order, page after page, then the OTP pages. A block is gathered in memory and written at once.
void WriteDump(const Layout& lay, sim::NandDevice& dev, OutFile& out) {
  std::vector<u8> block(lay.block_bytes);
  for (u32 b = 0; b < lay.blocks; ++b) {
    for (u32 p = 0; p < lay.pages_per_block; ++p) {
      u8* at = block.data() + static_cast<u64>(p) * lay.page_bytes;
      // An erased page is filled in directly, without fetching a copy from the device.
      if (dev.PageErased(b, p)) {
        std::memset(at, 0xFF, lay.page_bytes);
      } else {
        const std::vector<u8> page = dev.Page(b, p);
        std::memcpy(at, page.data(), std::min<std::size_t>(page.size(), lay.page_bytes));
      }
    }
    out.Write(block.data(), block.size());
  }
  for (u32 i = 0; i < lay.otp_pages; ++i) {
    std::vector<u8> page = dev.OtpPage(Layout::kOtpFirstDevicePage + i);
    // Brings the OTP page to the full page size, filling with 0xFF, so a dump has the exact length
    // CheckInputs demands of a contents file.
    page.resize(lay.page_bytes, 0xFF);
    out.Write(page.data(), page.size());
  }
}

// A device's starting contents from an earlier dump, as if programmed once.
void LoadContents(const Layout& lay, sim::NandDevice& dev, const std::string& path,
                  const std::string& key) {
  InFile in(path, Lead(key, path));
  std::vector<u8> page(lay.page_bytes);
  const u32 rows = lay.blocks * lay.pages_per_block;
  for (u32 row = 0; row < rows + lay.otp_pages; ++row) {
    if (in.Read(page.data(), page.size()) != page.size()) Bad(key, "cannot read all of " + path);
    // A page of 0xFF only is not set on the device, so it stays as the new device has it.
    if (std::all_of(page.begin(), page.end(), [](u8 b) { return b == 0xFF; })) continue;
    // Rows count pages across the block area: with 64 pages per block, row 130 is block 2, page 2.
    // Rows from `rows` on are the OTP pages.
    if (row < rows)
      dev.SetPage(row / lay.pages_per_block, row % lay.pages_per_block, page);
    else
      dev.SetOtpPage(Layout::kOtpFirstDevicePage + (row - rows), page);
  }
}

// The algorithm's device tables built for a device while it lives; this build's afterwards.
struct DeviceTables {
  explicit DeviceTables(const DeviceRecord& d) { DeviceDefine(d); }
  ~DeviceTables() { DeviceDefine(DeviceRecord{}); }
  // A copy would put the default tables back when it went out of scope, while the first object
  // still needs its own.
  DeviceTables(const DeviceTables&) = delete;
  DeviceTables& operator=(const DeviceTables&) = delete;
};

bool HasStep(const JobSpec& job, const std::string& name) {
  return std::find(job.steps.begin(), job.steps.end(), name) != job.steps.end();
}

}  // namespace

// The sockets' bad-block lists as the algorithm posted them ("Skt4 bad blocks= < 2> 17, 300,"
// with the list continued on further lines when it is long). The last posting counts.
void ParseBadBlockLists(const std::vector<std::string>& log, std::array<SocketRecord, 4>& out) {
  // The socket whose list is open, or -1. Only while one is open can a line of bare numbers be a
  // continuation.
  int current = -1;
  for (const std::string& line : log) {
    unsigned socket = 0;
    const char* rest = nullptr;
    // sscanf reports 1 as soon as the number is read, even if the words after it differ, hence the
    // separate search for the text.
    if (std::sscanf(line.c_str(), "Skt%u bad blocks= ", &socket) == 1 && socket >= 1 &&
        socket <= 4 && line.find("bad blocks= ") != std::string::npos) {
      current = static_cast<int>(socket) - 1;
      // Dropping the earlier numbers is what makes the last posting count.
      out[current].bad_blocks.clear();
      out[current].bad_blocks_known = true;
      rest = line.c_str() + line.find("bad blocks= ") + 12;
      // The list stays known and empty, and the lines that follow are not taken as its
      // continuation.
      if (std::strstr(rest, "<disabled>") != nullptr) {
        current = -1;
        continue;
      }
      // Skips the count in "< 2>", which would otherwise be read as a block number. The same holds
      // for a note ending in "listed)", 7 characters long.
      const char* close = std::strchr(rest, '>');
      rest = close != nullptr ? close + 1 : rest;
      const char* only = std::strstr(rest, "listed)");
      if (only != nullptr) rest = only + 7;
    } else if (current >= 0 && !line.empty() &&
               line.find_first_not_of("0123456789, ") == std::string::npos) {
      rest = line.c_str();
    } else {
      // Any other line closes the list, so numbers posted later for another purpose are not added
      // to it.
      current = -1;
      continue;
    }
    std::istringstream s(rest);
    std::string item;
    // " 17, 300," gives 17 and 300. Pieces without a digit are passed over, and the text before
    // the first digit is cut off.
    while (std::getline(s, item, ',')) {
      const auto first = item.find_first_of("0123456789");
      if (first == std::string::npos) continue;
      out[current].bad_blocks.push_back(static_cast<u32>(std::stoul(item.substr(first))));
    }
  }
}

// An error report outranks failures: 2 for a job that ended early, 1 for a failed socket or a step
// result other than ALG_RESULT_OK, else 0. The sockets are checked apart from the steps, so a
// socket failure counts even where the step itself returned OK. Skipped steps have no result and
// do not count.
int JobResult::ExitStatus() const {
  if (error) return 2;
  for (const auto& s : sockets)
    if (s.present && s.failed) return 1;
  for (const auto& st : steps)
    if (st.result && *st.result != ALG_RESULT_OK) return 1;
  return 0;
}

// Returns a string literal, so the caller has nothing to free. Codes outside the list give
// "unknown" and not null, which lets the reports append the name unchecked.
const char* ResultName(int result) {
  switch (result) {
    case ALG_RESULT_OK: return "ALG_RESULT_OK";
    case ALG_RESULT_ABORTED: return "ALG_RESULT_ABORTED";
    case ALG_RESULT_NOT_SUPPORTED: return "ALG_RESULT_NOT_SUPPORTED";
    case ALG_RESULT_BLANKCHECK_FAIL: return "ALG_RESULT_BLANKCHECK_FAIL";
    case ALG_RESULT_PROGRAM_FAIL: return "ALG_RESULT_PROGRAM_FAIL";
    case ALG_RESULT_PROTECT_FAIL: return "ALG_RESULT_PROTECT_FAIL";
    case ALG_RESULT_ERASE_FAIL: return "ALG_RESULT_ERASE_FAIL";
    case ALG_RESULT_VERIFY_FAIL: return "ALG_RESULT_VERIFY_FAIL";
    case ALG_RESULT_READ_FAIL: return "ALG_RESULT_READ_FAIL";
  }
  return "unknown";
}

const char* OpName(int op) {
  switch (op) {
    case AlgorithmTypes::IDCHECK: return "IDCHECK";
    case AlgorithmTypes::BLANKCHECK: return "BLANKCHECK";
    case AlgorithmTypes::ERASE: return "ERASE";
    case AlgorithmTypes::PROGRAM: return "PROGRAM";
    case AlgorithmTypes::PROTECT: return "PROTECT";
    case AlgorithmTypes::VERIFY: return "VERIFY";
    case AlgorithmTypes::READ: return "READ";
    case AlgorithmTypes::BBCHECK: return "BBCHECK";
    case AlgorithmTypes::PROGRAM_VERIFY: return "PROGRAM_VERIFY";
    case AlgorithmTypes::READ_VERIFY: return "READ_VERIFY";
    case AlgorithmTypes::NO_OP: return "NO_OP";
  }
  return "unknown";
}

// The named variants ignore the version and revision in the job; any other name takes both from
// there. JobRun also looks up the super boost ability by this pair, so a change here can change
// the page mode of the paged operations.
sim::FpgaConfig FpgaFor(const FpgaChoice& choice) {
  sim::FpgaConfig f;
  if (choice.name == "standard") {
    f.version = 0x000A;
    f.revision = 0;
  } else if (choice.name == "x16-tsop") {
    f.version = 0xF019;
    f.revision = 0;
  } else if (choice.name == "accelerated") {
    f.version = 0xF111;
    f.revision = 6;
  } else if (choice.name == "accelerated-records") {
    f.version = 0xF116;
    f.revision = 6;
  } else if (choice.name == "superboost") {
    f.version = 0xF112;
    f.revision = 2;
  } else if (choice.name == "superboost-records") {
    f.version = 0xF117;
    f.revision = 2;
  } else {
    f.version = choice.version;
    f.revision = choice.revision;
  }
  return f;
}

// Describes the device as its record has it, without socket faults or extra bad blocks;
// BuildProgrammer adds those for the sockets that hold a device.
sim::NandConfig NandConfigFor(const DeviceRecord& d) {
  sim::NandConfig nc;
  nc.geometry.blocks = d.blocks;
  nc.geometry.pages_per_block = d.pages_per_block;
  nc.geometry.main_bytes = d.main_bytes;
  nc.geometry.spare_bytes = d.spare_bytes;
  nc.geometry.width = d.bus_width;
  nc.geometry.col_cycles = d.ColCycles();
  nc.geometry.row_cycles = d.RowCycles();
  nc.id = d.id;
  nc.bad_block_mark_pages = d.mark_pages;
  nc.mark_byte = d.mark_byte;
  return nc;
}

// Throws at the first problem, naming the key with its index, such as "sockets.2.bad_blocks[0]".
// Entries of empty sockets are not checked. The image may be shorter than the device, since Paged
// fills the rest with 0xFF, but a contents file must match exactly because LoadContents reads it
// to the last OTP page.
void CheckInputs(const JobSpec& job) {
  const Layout lay(job.device);
  const u64 image = FileSize(job.image, "image");
  if (image > lay.image_bytes)
    Bad("image", job.image + " holds " + std::to_string(image) + " bytes, more than the device's " +
                     std::to_string(lay.image_bytes) + " (blocks and OTP pages)");
  for (int s = 0; s < 4; ++s) {
    const SocketSpec& sock = job.sockets[s];
    if (!sock.present) continue;
    for (std::size_t i = 0; i < sock.bad_blocks.size(); ++i)
      CheckBlock(lay, sock.bad_blocks[i], Key(s, "bad_blocks[" + std::to_string(i) + "]"));
    for (std::size_t i = 0; i < sock.erase_fail.size(); ++i)
      CheckBlock(lay, sock.erase_fail[i], Key(s, "erase_fail[" + std::to_string(i) + "]"));
    for (std::size_t i = 0; i < sock.program_fail.size(); ++i) {
      const std::string k = Key(s, "program_fail[" + std::to_string(i) + "]");
      // The block is checked before the page, and both report under the key of the whole entry.
      CheckBlock(lay, sock.program_fail[i][0], k);
      CheckPage(lay, sock.program_fail[i][1], k);
    }
    for (std::size_t i = 0; i < sock.bit_flips.size(); ++i) {
      const std::string k = Key(s, "bit_flips[" + std::to_string(i) + "]");
      const auto& f = sock.bit_flips[i];
      CheckBlock(lay, f[0], k);
      CheckPage(lay, f[1], k);
      if (f[2] >= lay.page_bytes)
        Bad(k, "byte " + std::to_string(f[2]) + " is beyond the page (bytes 0 to " +
                   std::to_string(lay.page_bytes - 1) + ")");
      if (f[3] > 7) Bad(k, "bit " + std::to_string(f[3]) + " is not a bit of a byte (0 to 7)");
    }
    if (!sock.contents.empty()) {
      const std::string k = Key(s, "contents");
      const u64 size = FileSize(sock.contents, k);
      if (size != lay.image_bytes)
        Bad(k, sock.contents + " is not a dump of this device (" + std::to_string(size) +
                   " bytes; a dump has " + std::to_string(lay.image_bytes) + ")");
    }
  }
  // nothing would be programmed: not a job that passes
  if (std::none_of(job.sockets.begin(), job.sockets.end(),
                   [](const SocketSpec& s) { return s.present; }))
    Bad("sockets", "no socket in the job");
}

// Checking first means an image larger than the device is refused by its size, before memory is
// taken for it.
std::vector<u8> LoadImage(const JobSpec& job) {
  CheckInputs(job);
  return ReadFile(job.image, "image");
}

namespace {

// One run of a job, in the host's order: the programmer and its devices, the host's job set-up,
// the module's start-up, Initialize, PowerUp, the job's steps, PowerDown and the destroy request,
// then the output folder.
class JobRun {
 public:
  // Members are initialised in the order of their declaration, and several depend on it: range_
  // needs lay_, BuildProgrammer writes to result_ and so needs it to exist, and host_ and
  // super_boost_ come from prog_. Keep that order when adding or moving members. The clocks are
  // read early so the times include building the programmer.
  JobRun(const JobSpec& job, const RunOptions& options, OutputFolder& folder)
      : job_(job),
        options_(options),
        folder_(folder),
        wall0_(WallNs()),
        cpu0_(CpuNs()),
        lay_(job.device),
        range_(job.block_range.value_or(BlockRange{0, lay_.blocks - 1})),
        prog_(BuildProgrammer()),
        host_(prog_.host()),
        progress_(options.progress),
        super_boost_(sim::FpgaCaps::For(prog_.config().fpga.version, prog_.config().fpga.revision)
                         .super_boost) {}

  JobResult Run(std::vector<u8> image) {
    // Done before the folder is prepared, because a contents file that cannot be read still throws
    // here.
    LoadSocketContents();
    // every input is read: the folder is this run's from here on
    folder_.Prepare();
    debug_ = &folder_.Start("debug.txt");
    SetUpHost(std::move(image));
    NameScheme();
    // Throws away the debug text from the set-up, so debug.txt begins with the module's start.
    platform::DebugTake();
    WatchHost();
    RunModule();
    // Collects what the module posted after the last measured step, such as during its
    // destruction.
    FlushDebug();
    LM_Phapi::ModuleExit();
    // Held back until the module is shut down. Thrown here, it keeps WriteOutputs from running, so
    // no result.json is made for a run whose debug.txt is incomplete.
    if (write_error_) throw *write_error_;

    ParseBadBlockLists(host_.EventLog(), result_.sockets);
    result_.model_ns = prog_.NowNs();
    result_.host_peak_bytes = host_.PeakBytes();
    WriteOutputs();
    return result_;
  }

 private:
  // The FPGA variant and the devices in the sockets (socket s holds DUT 4 - s).
  sim::ProgrammerConfig BuildProgrammer() {
    // Called from the initialiser list, so it may touch job_ and result_ but no member declared
    // after result_.
    sim::ProgrammerConfig cfg;
    cfg.fpga = FpgaFor(job_.fpga);
    result_.fpga_version = cfg.fpga.version;
    result_.fpga_revision = cfg.fpga.revision;
    cfg.dut_mask = 0;
    for (int s = 0; s < 4; ++s) {
      const SocketSpec& sock = job_.sockets[s];
      // Sockets and DUTs count in opposite directions: socket 1 (s = 0) is DUT index 3 and socket
      // 4 is index 0. With devices in sockets 1 and 2 the mask becomes 0x0C.
      const int dut = 3 - s;
      sim::NandConfig& nc = cfg.sockets[dut];
      nc = NandConfigFor(job_.device);
      nc.present = sock.present;
      result_.sockets[s].present = sock.present;
      if (!sock.present) continue;
      cfg.dut_mask |= static_cast<u8>(1u << dut);
      nc.bad_blocks = sock.bad_blocks;
      for (const auto& pf : sock.program_fail) nc.faults.program_fail.push_back({pf[0], pf[1]});
      nc.faults.erase_fail = sock.erase_fail;
      for (const auto& f : sock.bit_flips)
        nc.faults.read_flips.push_back({f[0], f[1], f[2], static_cast<u8>(f[3])});
      nc.faults.never_ready = sock.never_ready;
      // The job's ID bytes replace those of the device from the front; a shorter list leaves the
      // remaining bytes as they were, a longer one extends the ID.
      for (std::size_t i = 0; i < sock.id.size(); ++i) {
        if (i < nc.id.size())
          nc.id[i] = sock.id[i];
        else
          nc.id.push_back(sock.id[i]);
      }
    }
    return cfg;
  }

  void LoadSocketContents() {
    for (int s = 0; s < 4; ++s)
      if (job_.sockets[s].present && !job_.sockets[s].contents.empty())
        LoadContents(lay_, *prog_.nand(3 - s), job_.sockets[s].contents, Key(s, "contents"));
  }

  // The job's parameters, type, OTP selection and image.
  void SetUpHost(std::vector<u8> image) {
    for (const auto& [name, value] : job_.parameters) {
      if (const u32* n = std::get_if<u32>(&value))
        host_.SetValue(name, *n);
      else
        host_.SetText(name, std::get<std::string>(value));
    }
    const bool program_job = HasStep(job_, "program") || HasStep(job_, "otp_program");
    host_.SetJobType(program_job ? 1 : 2);
    const bool otp_selected = HasStep(job_, "otp_program") || HasStep(job_, "otp_verify");
    // the host's block selection: the sectors of the range for erase and program
    if (job_.block_range) {
      // Both flags are set or cleared for each block, so blocks outside the range are deselected
      // explicitly. Without a range in the job the host's own selection stands.
      for (u32 b = 0; b < lay_.blocks; ++b) {
        const bool selected = b >= range_.first && b <= range_.last;
        host_.BlockFlagSet(BLKFLAG_ERASE, b, selected);
        host_.BlockFlagSet(BLKFLAG_PROGRAM, b, selected);
      }
    }
    // OTP pages are numbered as sectors directly after the last block, the same numbering Step
    // passes to Paged. They are deselected when the job has no OTP step, so that an ordinary
    // program job leaves them out.
    for (u32 i = 0; i < lay_.otp_pages; ++i)
      host_.BlockFlagSet(BLKFLAG_PROGRAM, lay_.blocks + i, otp_selected);
    host_.BlockFlagsCommit();
    host_.SetImage(std::move(image));
  }

  // The scheme the job selects, as the registry names it.
  void NameScheme() {
    const auto it = job_.parameters.find("Bad block handling type");
    // A missing parameter or one given as text leaves the scheme unknown, which the reports show
    // as null or "not registered".
    if (it == job_.parameters.end() || !std::holds_alternative<u32>(it->second)) return;
    result_.scheme_id = std::get<u32>(it->second);
    BadBlockMgr::BBQueryFunc q = nullptr;
    const char* name = nullptr;
    if (BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(result_.scheme_id), &q) &&
        BadBlockMgr::BBSchemeGetName(q, &name) && name != nullptr) {
      result_.scheme_name = name;
      result_.scheme_known = true;
    }
  }

  // Socket failure reports (a failed socket takes no further part) and the progress bar.
  void WatchHost() {
    // Runs in the middle of a step, while the module is at work. One report can cover several
    // DUTs, one bit each: bit 3 is socket 1 and bit 0 is socket 4.
    host_.OnFailReport([this](const sim::FailReport& r) {
      for (int dut = 0; dut < 4; ++dut) {
        if (!(r.dut_mask & (1u << dut))) continue;
        const int socket = 4 - dut;
        SocketRecord& rec = result_.sockets[socket - 1];
        // The first failure is kept. Later reports for the same socket would hide the step and
        // address where it began.
        if (!rec.failed) {
          rec.failed = true;
          rec.fail_step = current_step_;
          rec.fail_op = static_cast<int>(r.op);
          rec.fail_address = r.address;
        }
        // Only a socket in state 1 is moved to state 4; any other state is left alone.
        if (host_.SocketStateGet(socket) == 1) host_.SocketStateSet(4, socket);
      }
      return 1;
    });
    host_.OnPoll([this](u64) { progress_.Tick(); });
  }

  void RunModule() {
    // the module as built for the job's device; this build's tables come back afterwards
    const DeviceTables tables(job_.device);
    // Declared after the tables and so destroyed before them: the module does not outlive the
    // device tables it was built on.
    sim::Module module(lm_alg_main, LM_IDENTITY);
    if (StartUp(module)) {
      host_.SetDevOp(AlgorithmTypes::NO_OP);
      // If Initialize ends in an error report, PowerUp is left out and RunSteps stops at its first
      // check.
      if (Call("Initialize", [&] { hv_->Initialize(); })) PowerUp();
      RunSteps();
      // Also runs after a step ended in an error report, so a module that was powered up is
      // powered down again.
      if (powered_) PowerDown();
      // A failure reported during the destroy request is recorded under this name and not under
      // the last step.
      current_step_ = "end";
    }
    // Needed on the failed path too: the module may have connected and then handed over no usable
    // algorithm.
    if (module.Connected()) module.Destroy();
  }

  // The start-up handshake and the algorithm object it hands over.
  bool StartUp(sim::Module& module) {
    // The tests build on one another: the algorithm is fetched after the handshake, and the cast
    // needs a pointer that is not null. The first failure gives the text, recorded like an error
    // report so that the exit status becomes 2.
    const char* fault = nullptr;
    if (!module.Connect(&host_))
      fault = "the module did not answer the start-up handshake";
    else if ((hv_ = module.Algorithm<HVAlgorithm>()) == nullptr)
      fault = "the module built no algorithm object";
    else if ((alg_ = dynamic_cast<FlashAlg64*>(hv_)) == nullptr)
      fault = "the algorithm object has no paged operations";
    if (fault != nullptr) result_.error = ErrorRecord{0, 0, "", fault, true, "start-up"};
    return fault == nullptr;
  }

  void PowerUp() {
    Measured("power_up", true, [&](StepRecord& st) {
      // Set before the call, so that a PowerUp broken off by an error report is still followed by
      // PowerDown.
      powered_ = true;
      st.error_report = !Call("PowerUp", [&] { hv_->PowerUp(); });
    });
  }

  void PowerDown() {
    Measured("power_down", true, [&](StepRecord& st) {
      host_.SetDevOp(AlgorithmTypes::NO_OP);
      st.error_report = !Call("PowerDown", [&] { hv_->PowerDown(); });
    });
  }

  // The job's steps until an error report (or an output that cannot be written) ends the job.
  void RunSteps() {
    for (const std::string& name : job_.steps) {
      // Steps after the break get no record at all, unlike those skipped for lack of sockets,
      // which are listed as skipped.
      if (result_.error || write_error_) break;
      Measured(name, false, [&](StepRecord& st) {
        int res = ALG_RESULT_OK;
        // The result is stored only if the call came back; after an error report res still holds
        // its starting value.
        if (Step(name, res))
          st.result = res;
        else
          st.error_report = true;
      });
    }
  }

  // One of the job's steps as the host runs it; false when an error report ended it.
  bool Step(const std::string& name, int& res) {
    FlashAlg* flash = alg_;
    if (name == "erase") {
      host_.SetDevOp(AlgorithmTypes::ERASE);
      progress_.Start(name, lay_.blocks);
      return Call("Erase", [&] { res = flash->Erase(); });
    }
    if (name == "blank_check") {
      host_.SetDevOp(AlgorithmTypes::BLANKCHECK);
      progress_.Start(name, lay_.blocks);
      return Call("BlankCheck", [&] { res = flash->BlankCheck(); });
    }
    if (name == "program") {
      host_.SetDevOp(AlgorithmTypes::PROGRAM);
      progress_.Start(name, lay_.blocks);
      const bool ok = Call("Program", [&] {
        res = Paged(&AlgImagePaging::Program, range_.first, RangeBlocks(), false);
      });
      // Set even when the step failed on some socket, because a later verify has to compare the
      // remaining ones with the image.
      programmed_ = true;
      return ok;
    }
    if (name == "verify") {
      host_.SetDevOp(VerifyOp());
      progress_.Start(name, lay_.blocks);
      return Call("Verify", [&] {
        res = Paged(&AlgImagePaging::Verify, range_.first, RangeBlocks(), false);
      });
    }
    if (name == "read") {
      host_.SetDevOp(AlgorithmTypes::READ);
      // Must come before the read starts, as an earlier step may have failed the socket selected
      // until now.
      SelectReadSocket();
      progress_.Start(name, lay_.blocks);
      const bool ok = Call("Read", [&] {
        res = Paged(&AlgImagePaging::Read, range_.first, RangeBlocks(), true);
      });
      read_done_ = true;
      return ok;
    }
    if (name == "otp_program") {
      host_.SetDevOp(AlgorithmTypes::PROGRAM);
      const bool ok = Call("Program", [&] {
        // The OTP pages go in as sectors from lay_.blocks on; Paged recognises them by that number
        // and changes from block to page size.
        res = Paged(&AlgImagePaging::Program, lay_.blocks, lay_.otp_pages, false);
      });
      programmed_ = true;
      return ok;
    }
    if (name == "otp_verify") {
      host_.SetDevOp(VerifyOp());
      return Call("Verify", [&] {
        res = Paged(&AlgImagePaging::Verify, lay_.blocks, lay_.otp_pages, false);
      });
    }
    if (name == "protect") {
      host_.SetDevOp(AlgorithmTypes::PROTECT);
      return Call("Protect", [&] { res = flash->Protect(); });
    }
    return true;
  }

  // Both ends belong to the range: blocks 10 to 19 make 10.
  u32 RangeBlocks() const { return range_.last - range_.first + 1; }

  // A verify after a program compares with the image, after a read with what was read.
  AlgorithmTypes::DEV_OP_E VerifyOp() const {
    // A program takes precedence: if the job both programmed and read, the verify is a
    // PROGRAM_VERIFY.
    return programmed_ ? AlgorithmTypes::PROGRAM_VERIFY
                       : read_done_ ? AlgorithmTypes::READ_VERIFY : AlgorithmTypes::VERIFY;
  }

  // The host reads from its first socket still in the job (the DUT-select register's read DUT,
  // bits 8-9).
  void SelectReadSocket() {
    for (int s = 0; s < 4; ++s) {
      if (!result_.sockets[s].present || result_.sockets[s].failed) continue;
      // Changes bits 8 and 9 and keeps the rest of the register. For socket 2 (s = 1) the value
      // put there is 2, which is 0x200.
      const u32 sel = prog_.board().Peek(sim::map::kDutSel, 2);
      prog_.board().Poke(sim::map::kDutSel, 2, (sel & ~0x300u) | static_cast<u32>(3 - s) << 8);
      break;
    }
  }

  // One host call; an error report ends the job.
  template <typename Fn>
  bool Call(const std::string& what, Fn&& fn) {
    // Only HostError is handled here; other exceptions pass through and end the run.
    try {
      fn();
      return true;
    } catch (const HostError& e) {
      // The first error stays. PowerDown still runs after it and may raise another, which would
      // hide the cause.
      if (!result_.error)
        result_.error = ErrorRecord{e.Code(), e.Line(), e.File(), e.Text(), e.HasText(), what};
      return false;
    }
  }

  // A paged operation over windows of the image [first, first + count) in sectors; a read puts
  // each window back into the host's image.
  int Paged(ALG_RESULT (AlgImagePaging::*op)(ImagePageInfo&), u32 first, u32 count,
            bool read_back) {
    // The first result other than ALG_RESULT_OK ends the loop and is returned, and the windows
    // after it are not run. The caller passes either blocks or OTP pages, not a mix, since offset
    // and size are worked out from the first sector of a window.
    AlgImagePaging* paging = alg_;
    int res = ALG_RESULT_OK;
    for (u32 b = first; b < first + count && res == ALG_RESULT_OK; b += kWindowBlocks) {
      // The last window may be shorter: 10 sectors in windows of 4 would run as 4, 4 and 2.
      const u32 n = std::min(kWindowBlocks, first + count - b);
      const u64 offset = b < lay_.blocks ? static_cast<u64>(b) * lay_.block_bytes
                                         : lay_.block_area_bytes +
                                               static_cast<u64>(b - lay_.blocks) * lay_.page_bytes;
      const u64 bytes = b < lay_.blocks ? static_cast<u64>(n) * lay_.block_bytes
                                        : static_cast<u64>(n) * lay_.page_bytes;
      // Fetched again for each window, since PutImage below changes the host's image during a
      // read.
      const std::vector<u8>& image = host_.Image();
      // Whatever lies past the end of the image stays 0xFF, the value of erased flash. The test
      // below also keeps the subtraction from wrapping round when the whole window is past the
      // end.
      window_.assign(bytes, 0xFF);
      if (offset < image.size())
        std::memcpy(window_.data(), image.data() + offset,
                    std::min<u64>(bytes, image.size() - offset));
      ImagePageInfo ipi{};
      ipi.beg_data_p = window_.data();
      // Points at the last byte of the window, not one past it.
      ipi.end_data_p = window_.data() + bytes - 1;
      ipi.img_offset_lo = static_cast<u32>(offset);
      ipi.img_offset_hi = static_cast<u32>(offset >> 32);
      ipi.beg_block = b;
      ipi.num_blocks = n;
      ipi.ipi_flag1 = 1;
      ipi.ipi_flag2 = 1;
      ipi.ipi_flag3 = 1;
      ipi.page_mode = super_boost_ ? 4 : 1;
      ipi.sb_img_offset = ~0ull;
      res = (paging->*op)(ipi);
      // Done whatever the result, so data from a window that failed still reaches the image. A
      // HostError leaves the loop before this line.
      if (read_back) host_.PutImage(offset, window_.data(), bytes);
    }
    return res;
  }

  // A step with its model, CPU and wall time and each DUT's bus cycles and device work; a step
  // not `always` run is skipped once no socket is left.
  template <typename Body>
  void Measured(const std::string& name, bool always, Body&& body) {
    StepRecord st;
    st.name = name;
    // Power steps pass `always` and run even when no socket is left. A skipped step keeps zero
    // times and leaves current_step_ unchanged.
    if (!always && !AnySocketLeft()) {
      st.skipped = true;
      result_.steps.push_back(st);
      return;
    }
    // Set before the body runs, because the failure callback takes the step's name from here.
    current_step_ = name;
    std::array<u64, 4> prog0{}, read0{};
    std::array<sim::BusCycleCounts, 4> cyc0{};
    // The counters run on through the whole job, so the step's share is the difference from these
    // readings. nand(d) is tested because a DUT without a device has no statistics.
    for (int d = 0; d < 4; ++d) {
      cyc0[d] = prog_.Cycles(d);
      if (prog_.nand(d)) {
        prog0[d] = prog_.nand(d)->stats().programs;
        read0[d] = prog_.nand(d)->stats().array_reads;
      }
    }
    const u64 m0 = prog_.NowNs(), c0 = CpuNs(), w0 = WallNs();
    body(st);
    st.model_ns = prog_.NowNs() - m0;
    st.cpu_ns = CpuNs() - c0;
    st.wall_ns = WallNs() - w0;
    for (int d = 0; d < 4; ++d) {
      const sim::BusCycleCounts& c = prog_.Cycles(d);
      st.cycles[d] = {c.command - cyc0[d].command, c.address - cyc0[d].address,
                      c.data_in - cyc0[d].data_in, c.data_out - cyc0[d].data_out,
                      c.status - cyc0[d].status};
      if (prog_.nand(d)) {
        st.programs[d] = prog_.nand(d)->stats().programs - prog0[d];
        st.reads[d] = prog_.nand(d)->stats().array_reads - read0[d];
      }
    }
    // The bar is wiped before anything else can be printed, and the debug text is saved step by
    // step, so it is on its way to the file before the next step begins.
    progress_.End();
    FlushDebug();
    result_.steps.push_back(st);
  }

  bool AnySocketLeft() const {
    for (int s = 0; s < 4; ++s)
      if (result_.sockets[s].present && !result_.sockets[s].failed) return true;
    return false;
  }

  // The debug channel so far into debug.txt; a write that fails ends the job after the step.
  void FlushDebug() {
    // Taken before the check, so the channel is emptied even after a write has failed.
    const std::string d = platform::DebugTake();
    if (write_error_) return;
    try {
      debug_->Write(d);
    } catch (const JobError& e) {
      write_error_ = e;
    }
  }

  // The event log and the dumps, then result.json; moved into the folder together.
  void WriteOutputs() {
    std::string log;
    for (const std::string& line : host_.EventLog()) log += LogLine(line) + '\n';
    folder_.Start("eventlog.txt").Write(log);
    if (options_.write_dumps) {
      // Failed sockets are dumped too; only empty ones are passed over. A dump is closed before
      // the next is started.
      for (int s = 0; s < 4; ++s) {
        if (!job_.sockets[s].present) continue;
        OutFile& dump = folder_.Start("socket" + std::to_string(s + 1) + ".bin");
        WriteDump(lay_, *prog_.nand(3 - s), dump);
        dump.Close();
      }
    }
    // Read after the dumps, so the totals include writing them. The time to write result.json
    // itself cannot be part of what it contains.
    result_.wall_ns = WallNs() - wall0_;
    result_.cpu_ns = CpuNs() - cpu0_;
    folder_.Start("result.json").Write(ResultJson(job_, result_));
    folder_.Publish();
  }

  const JobSpec& job_;
  const RunOptions& options_;
  OutputFolder& folder_;
  const u64 wall0_, cpu0_;
  const Layout lay_;       // the job's device as the image lays it out
  const BlockRange range_; // the blocks the host's program, verify and read cover
  JobResult result_;
  sim::Programmer prog_;
  sim::Host& host_;
  Progress progress_;
  const bool super_boost_;
  // Null until Run starts debug.txt; FlushDebug must not be called before that.
  OutFile* debug_ = nullptr;
  std::optional<JobError> write_error_;
  std::string current_step_ = "start";
  HVAlgorithm* hv_ = nullptr;
  FlashAlg64* alg_ = nullptr;
  bool powered_ = false;
  bool programmed_ = false;
  bool read_done_ = false;
  // Kept between calls so that assign can reuse its memory for the next window.
  std::vector<u8> window_;
};

}  // namespace

// The order matters: first refuse inputs that belong to the output folder, then remove the old
// result, then read the image. A job that fails its checks therefore leaves no earlier result
// behind that could be taken for its own.
JobResult RunJob(const JobSpec& job, const RunOptions& options, OutputFolder& folder) {
  // inputs are read before the folder is cleared; its result would be gone first
  folder.RefuseAsInput(job.image, Lead("image", job.image));
  for (int s = 0; s < 4; ++s)
    if (job.sockets[s].present && !job.sockets[s].contents.empty())
      folder.RefuseAsInput(job.sockets[s].contents,
                           Lead(Key(s, "contents"), job.sockets[s].contents));
  folder.RemoveResult();
  std::vector<u8> image = LoadImage(job);
  JobRun run(job, options, folder);
  return run.Run(std::move(image));
}

// For callers without a folder of their own. The folder outlives the run, which keeps a reference
// to it.
JobResult RunJob(const JobSpec& job, const RunOptions& options) {
  OutputFolder folder(options.out_dir);
  return RunJob(job, options, folder);
}

}  // namespace nandjob
