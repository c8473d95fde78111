#include "tools/nandjob/Runner.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bbm/BadBlockMgr.h"
#include "host/LM_Phapi.h"
#include "host/lm_alg.h"
#include "include/FlashAlg64.h"
#include "platform/debug.h"
#include "sim/BoardMap.h"
#include "sim/Module.h"
#include "sim/Programmer.h"
#include "tools/nandjob/Report.h"

namespace nandjob {

namespace fs = std::filesystem;

namespace {

u64 CpuNs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<u64>(ts.tv_sec) * 1000000000ull + static_cast<u64>(ts.tv_nsec);
}

u64 WallNs() {
  return static_cast<u64>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count());
}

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

u64 FileSize(const std::string& path, const std::string& key) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) Bad(key, "cannot read " + path + " (no such file)");
  const u64 size = fs::file_size(path, ec);
  if (ec) Bad(key, "cannot read " + path + " (" + ec.message() + ")");
  return size;
}

std::vector<u8> ReadFile(const std::string& path, const std::string& key) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Bad(key, "cannot read " + path);
  std::vector<u8> data(FileSize(path, key));
  in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (static_cast<u64>(in.gcount()) != data.size()) Bad(key, "cannot read all of " + path);
  return data;
}

// One line per post: a trailing line break goes, inner ones are shown as \n.
std::string LogLine(const std::string& post) {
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

class Progress {
 public:
  explicit Progress(bool on) : on_(on) {}
  void Start(const std::string& step, u64 todo) {
    step_ = step;
    todo_ = todo;
    done_ = 0;
    shown_ = ~0ull;
    Draw();
  }
  void Tick() {
    if (done_ < todo_) ++done_;
    Draw();
  }
  void End() {
    if (on_ && !step_.empty()) std::fprintf(stderr, "\r\033[K");
    step_.clear();
  }

 private:
  void Draw() {
    if (!on_ || todo_ == 0) return;
    const u64 width = 30;
    const u64 filled = done_ * width / todo_;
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

void WriteDump(const Layout& lay, sim::NandDevice& dev, const fs::path& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw JobError("cannot write " + path.string());
  std::vector<u8> block(lay.block_bytes);
  for (u32 b = 0; b < lay.blocks; ++b) {
    for (u32 p = 0; p < lay.pages_per_block; ++p) {
      u8* at = block.data() + static_cast<u64>(p) * lay.page_bytes;
      if (dev.PageErased(b, p)) {
        std::memset(at, 0xFF, lay.page_bytes);
      } else {
        const std::vector<u8> page = dev.Page(b, p);
        std::memcpy(at, page.data(), std::min<std::size_t>(page.size(), lay.page_bytes));
      }
    }
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
  }
  for (u32 i = 0; i < lay.otp_pages; ++i) {
    std::vector<u8> page = dev.OtpPage(Layout::kOtpFirstDevicePage + i);
    page.resize(lay.page_bytes, 0xFF);
    out.write(reinterpret_cast<const char*>(page.data()), static_cast<std::streamsize>(page.size()));
  }
  if (!out) throw JobError("cannot write " + path.string());
}

// A device's starting contents from an earlier dump, as if programmed once.
void LoadContents(const Layout& lay, sim::NandDevice& dev, const std::string& path,
                  const std::string& key) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Bad(key, "cannot read " + path);
  std::vector<u8> page(lay.page_bytes);
  const u32 rows = lay.blocks * lay.pages_per_block;
  for (u32 row = 0; row < rows + lay.otp_pages; ++row) {
    in.read(reinterpret_cast<char*>(page.data()), lay.page_bytes);
    if (static_cast<u32>(in.gcount()) != lay.page_bytes) Bad(key, "cannot read all of " + path);
    if (std::all_of(page.begin(), page.end(), [](u8 b) { return b == 0xFF; })) continue;
    if (row < rows)
      dev.SetPage(row / lay.pages_per_block, row % lay.pages_per_block, page);
    else
      dev.SetOtpPage(Layout::kOtpFirstDevicePage + (row - rows), page);
  }
}

bool HasStep(const JobSpec& job, const std::string& name) {
  return std::find(job.steps.begin(), job.steps.end(), name) != job.steps.end();
}

}  // namespace

// The sockets' bad-block lists as the algorithm posted them ("Skt4 bad blocks= < 2> 17, 300,"
// with the list continued on further lines when it is long). The last posting counts.
void ParseBadBlockLists(const std::vector<std::string>& log, std::array<SocketRecord, 4>& out) {
  int current = -1;
  for (const std::string& line : log) {
    unsigned socket = 0;
    const char* rest = nullptr;
    if (std::sscanf(line.c_str(), "Skt%u bad blocks= ", &socket) == 1 && socket >= 1 &&
        socket <= 4 && line.find("bad blocks= ") != std::string::npos) {
      current = static_cast<int>(socket) - 1;
      out[current].bad_blocks.clear();
      out[current].bad_blocks_known = true;
      rest = line.c_str() + line.find("bad blocks= ") + 12;
      if (std::strstr(rest, "<disabled>") != nullptr) {
        current = -1;
        continue;
      }
      const char* close = std::strchr(rest, '>');
      rest = close != nullptr ? close + 1 : rest;
      const char* only = std::strstr(rest, "listed)");
      if (only != nullptr) rest = only + 7;
    } else if (current >= 0 && !line.empty() &&
               line.find_first_not_of("0123456789, ") == std::string::npos) {
      rest = line.c_str();
    } else {
      current = -1;
      continue;
    }
    std::istringstream s(rest);
    std::string item;
    while (std::getline(s, item, ',')) {
      const auto first = item.find_first_of("0123456789");
      if (first == std::string::npos) continue;
      out[current].bad_blocks.push_back(static_cast<u32>(std::stoul(item.substr(first))));
    }
  }
}

int JobResult::ExitStatus() const {
  if (error) return 2;
  for (const auto& s : sockets)
    if (s.present && s.failed) return 1;
  for (const auto& st : steps)
    if (st.result && *st.result != ALG_RESULT_OK) return 1;
  return 0;
}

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
}

std::vector<u8> LoadImage(const JobSpec& job) {
  CheckInputs(job);
  return ReadFile(job.image, "image");
}

JobResult RunJob(const JobSpec& job, const RunOptions& options) {
  std::vector<u8> image = LoadImage(job);
  const Layout lay(job.device);

  const fs::path out_dir(options.out_dir);
  std::error_code ec;
  fs::create_directories(out_dir, ec);
  if (ec || !fs::is_directory(out_dir))
    throw JobError("cannot create the output folder " + out_dir.string());
  fs::remove(out_dir / "result.json", ec);
  fs::remove(out_dir / "result.json.tmp", ec);

  JobResult result;
  const u64 wall0 = WallNs(), cpu0 = CpuNs();

  // The programmer: FPGA variant and the devices in the sockets (socket s holds DUT 4 - s).
  sim::ProgrammerConfig cfg;
  cfg.fpga = FpgaFor(job.fpga);
  result.fpga_version = cfg.fpga.version;
  result.fpga_revision = cfg.fpga.revision;
  cfg.dut_mask = 0;
  for (int s = 0; s < 4; ++s) {
    const SocketSpec& sock = job.sockets[s];
    const int dut = 3 - s;
    sim::NandConfig& nc = cfg.sockets[dut];
    nc = NandConfigFor(job.device);
    nc.present = sock.present;
    result.sockets[s].present = sock.present;
    if (!sock.present) continue;
    cfg.dut_mask |= static_cast<u8>(1u << dut);
    nc.bad_blocks = sock.bad_blocks;
    for (const auto& pf : sock.program_fail) nc.faults.program_fail.push_back({pf[0], pf[1]});
    nc.faults.erase_fail = sock.erase_fail;
    for (const auto& f : sock.bit_flips)
      nc.faults.read_flips.push_back({f[0], f[1], f[2], static_cast<u8>(f[3])});
    nc.faults.never_ready = sock.never_ready;
    for (std::size_t i = 0; i < sock.id.size(); ++i) {
      if (i < nc.id.size())
        nc.id[i] = sock.id[i];
      else
        nc.id.push_back(sock.id[i]);
    }
  }

  sim::Programmer prog(cfg);
  sim::Host& host = prog.host();
  for (int s = 0; s < 4; ++s)
    if (job.sockets[s].present && !job.sockets[s].contents.empty())
      LoadContents(lay, *prog.nand(3 - s), job.sockets[s].contents, Key(s, "contents"));

  // The job's parameters, image and type.
  for (const auto& [name, value] : job.parameters) {
    if (const u32* n = std::get_if<u32>(&value))
      host.SetValue(name, *n);
    else
      host.SetText(name, std::get<std::string>(value));
  }
  const bool program_job = HasStep(job, "program") || HasStep(job, "otp_program");
  host.SetJobType(program_job ? 1 : 2);
  const bool otp_selected = HasStep(job, "otp_program") || HasStep(job, "otp_verify");
  // The host's block selection: the sectors of the range for erase and program.
  const BlockRange range = job.block_range.value_or(BlockRange{0, lay.blocks - 1});
  if (job.block_range) {
    for (u32 b = 0; b < lay.blocks; ++b) {
      const bool selected = b >= range.first && b <= range.last;
      host.BlockFlagSet(BLKFLAG_ERASE, b, selected);
      host.BlockFlagSet(BLKFLAG_PROGRAM, b, selected);
    }
  }
  for (u32 i = 0; i < lay.otp_pages; ++i)
    host.BlockFlagSet(BLKFLAG_PROGRAM, lay.blocks + i, otp_selected);
  host.BlockFlagsCommit();
  host.SetImage(std::move(image));

  // The scheme the job selects, as the registry names it.
  {
    const auto it = job.parameters.find("Bad block handling type");
    if (it != job.parameters.end() && std::holds_alternative<u32>(it->second)) {
      result.scheme_id = std::get<u32>(it->second);
      BadBlockMgr::BBQueryFunc q = nullptr;
      const char* name = nullptr;
      if (BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(result.scheme_id), &q) &&
          BadBlockMgr::BBSchemeGetName(q, &name) && name != nullptr) {
        result.scheme_name = name;
        result.scheme_known = true;
      }
    }
  }

  // The host's side of the job.
  std::ofstream debug(out_dir / "debug.txt", std::ios::binary | std::ios::trunc);
  auto flush_debug = [&] {
    const std::string d = platform::DebugTake();
    debug.write(d.data(), static_cast<std::streamsize>(d.size()));
  };
  platform::DebugTake();

  std::string current_step = "start";
  host.OnFailReport([&](const sim::FailReport& r) {
    for (int dut = 0; dut < 4; ++dut) {
      if (!(r.dut_mask & (1u << dut))) continue;
      const int socket = 4 - dut;
      SocketRecord& rec = result.sockets[socket - 1];
      if (!rec.failed) {
        rec.failed = true;
        rec.fail_step = current_step;
        rec.fail_op = static_cast<int>(r.op);
        rec.fail_address = r.address;
      }
      // a failed socket takes no further part in the job
      if (host.SocketStateGet(socket) == 1) host.SocketStateSet(4, socket);
    }
    return 1;
  });
  Progress progress(options.progress);
  host.OnPoll([&](u64) { progress.Tick(); });

  const bool super_boost = sim::FpgaCaps::For(cfg.fpga.version, cfg.fpga.revision).super_boost;
  const std::vector<u8>& host_image = host.Image();
  std::vector<u8> window_buf;

  auto active = [&] {
    for (int s = 0; s < 4; ++s)
      if (result.sockets[s].present && !result.sockets[s].failed) return true;
    return false;
  };

  bool powered = false;
  HVAlgorithm* hv = nullptr;
  FlashAlg64* alg = nullptr;

  // One host call; an error report ends the job.
  auto call = [&](const std::string& what, auto&& fn) -> bool {
    try {
      fn();
      return true;
    } catch (const HostError& e) {
      if (!result.error)
        result.error = ErrorRecord{e.Code(), e.Line(), e.File(), e.Text(), e.HasText(), what};
      return false;
    }
  };

  // A paged operation over windows of the image [first, first + count) in sectors.
  auto paged = [&](auto&& op, u32 first, u32 count, bool read_back) -> int {
    int res = ALG_RESULT_OK;
    for (u32 b = first; b < first + count && res == ALG_RESULT_OK; b += kWindowBlocks) {
      const u32 n = std::min(kWindowBlocks, first + count - b);
      const u64 offset = b < lay.blocks
                             ? static_cast<u64>(b) * lay.block_bytes
                             : lay.block_area_bytes + static_cast<u64>(b - lay.blocks) * lay.page_bytes;
      const u64 bytes = b < lay.blocks ? static_cast<u64>(n) * lay.block_bytes
                                       : static_cast<u64>(n) * lay.page_bytes;
      window_buf.assign(bytes, 0xFF);
      if (offset < host_image.size())
        std::memcpy(window_buf.data(), host_image.data() + offset,
                    std::min<u64>(bytes, host_image.size() - offset));
      ImagePageInfo ipi{};
      ipi.beg_data_p = window_buf.data();
      ipi.end_data_p = window_buf.data() + bytes - 1;
      ipi.img_offset_lo = static_cast<u32>(offset);
      ipi.img_offset_hi = static_cast<u32>(offset >> 32);
      ipi.beg_block = b;
      ipi.num_blocks = n;
      ipi.ipi_flag1 = 1;
      ipi.ipi_flag2 = 1;
      ipi.ipi_flag3 = 1;
      ipi.page_mode = super_boost ? 4 : 1;
      ipi.sb_img_offset = ~0ull;
      res = op(ipi);
      if (read_back) {
        // a read fills the host's image buffer with what the device holds
        std::vector<u8> img = host.Image();
        if (img.size() < offset + bytes) img.resize(offset + bytes, 0xFF);
        std::memcpy(img.data() + offset, window_buf.data(), bytes);
        host.SetImage(std::move(img));
      }
    }
    return res;
  };

  auto st_error = [](StepRecord& st, bool ok) { st.error_report = !ok; };
  auto run_step = [&](const std::string& name, auto&& body, bool always = false) {
    StepRecord st;
    st.name = name;
    if (!always && !active()) {
      st.skipped = true;
      result.steps.push_back(st);
      return;
    }
    current_step = name;
    std::array<u64, 4> prog0{}, read0{};
    std::array<sim::BusCycleCounts, 4> cyc0{};
    for (int d = 0; d < 4; ++d) {
      cyc0[d] = prog.Cycles(d);
      if (prog.nand(d)) {
        prog0[d] = prog.nand(d)->stats().programs;
        read0[d] = prog.nand(d)->stats().array_reads;
      }
    }
    const u64 m0 = prog.NowNs(), c0 = CpuNs(), w0 = WallNs();
    body(st);
    st.model_ns = prog.NowNs() - m0;
    st.cpu_ns = CpuNs() - c0;
    st.wall_ns = WallNs() - w0;
    for (int d = 0; d < 4; ++d) {
      const sim::BusCycleCounts& c = prog.Cycles(d);
      st.cycles[d] = {c.command - cyc0[d].command, c.address - cyc0[d].address,
                      c.data_in - cyc0[d].data_in, c.data_out - cyc0[d].data_out,
                      c.status - cyc0[d].status};
      if (prog.nand(d)) {
        st.programs[d] = prog.nand(d)->stats().programs - prog0[d];
        st.reads[d] = prog.nand(d)->stats().array_reads - read0[d];
      }
    }
    progress.End();
    flush_debug();
    result.steps.push_back(st);
  };

  {
    // The module as built for the job's device; this build's tables come back afterwards.
    struct DeviceTables {
      explicit DeviceTables(const DeviceRecord& d) { DeviceDefine(d); }
      ~DeviceTables() { DeviceDefine(DeviceRecord{}); }
    } tables(job.device);
    sim::Module module(lm_alg_main, LM_IDENTITY);
    if (!module.Connect(&host)) {
      result.error = ErrorRecord{0, 0, "", "the module did not answer the start-up handshake", true,
                                 "start-up"};
    } else if ((hv = module.Algorithm<HVAlgorithm>()) == nullptr) {
      result.error = ErrorRecord{0, 0, "", "the module built no algorithm object", true, "start-up"};
    } else if ((alg = dynamic_cast<FlashAlg64*>(hv)) == nullptr) {
      result.error =
          ErrorRecord{0, 0, "", "the algorithm object has no paged operations", true, "start-up"};
    }

    if (!result.error) {
      host.SetDevOp(AlgorithmTypes::NO_OP);
      if (call("Initialize", [&] { hv->Initialize(); })) {
        run_step("power_up", [&](StepRecord& st) {
          powered = true;
          st_error(st, call("PowerUp", [&] { hv->PowerUp(); }));
        }, true);
      }
      bool programmed = false, read_done = false;
      for (const std::string& name : job.steps) {
        if (result.error) break;
        run_step(name, [&](StepRecord& st) {
          int res = ALG_RESULT_OK;
          auto verify_op = [&] {
            return programmed ? AlgorithmTypes::PROGRAM_VERIFY
                              : read_done ? AlgorithmTypes::READ_VERIFY : AlgorithmTypes::VERIFY;
          };
          auto program = [&](ImagePageInfo& w) { return static_cast<AlgImagePaging*>(alg)->Program(w); };
          auto verify = [&](ImagePageInfo& w) { return static_cast<AlgImagePaging*>(alg)->Verify(w); };
          auto read = [&](ImagePageInfo& w) { return static_cast<AlgImagePaging*>(alg)->Read(w); };
          bool ok = true;
          if (name == "erase") {
            host.SetDevOp(AlgorithmTypes::ERASE);
            progress.Start(name, lay.blocks);
            ok = call("Erase", [&] { res = static_cast<FlashAlg*>(alg)->Erase(); });
          } else if (name == "blank_check") {
            host.SetDevOp(AlgorithmTypes::BLANKCHECK);
            progress.Start(name, lay.blocks);
            ok = call("BlankCheck", [&] { res = static_cast<FlashAlg*>(alg)->BlankCheck(); });
          } else if (name == "program") {
            host.SetDevOp(AlgorithmTypes::PROGRAM);
            progress.Start(name, lay.blocks);
            ok = call("Program", [&] { res = paged(program, range.first, range.last - range.first + 1, false); });
            programmed = true;
          } else if (name == "verify") {
            host.SetDevOp(verify_op());
            progress.Start(name, lay.blocks);
            ok = call("Verify", [&] { res = paged(verify, range.first, range.last - range.first + 1, false); });
          } else if (name == "read") {
            host.SetDevOp(AlgorithmTypes::READ);
            // the host reads from its first socket still in the job (the DUT-select register's
            // read DUT, bits 8-9)
            for (int s = 0; s < 4; ++s) {
              if (!result.sockets[s].present || result.sockets[s].failed) continue;
              const u32 sel = prog.board().Peek(sim::map::kDutSel, 2);
              prog.board().Poke(sim::map::kDutSel, 2,
                                (sel & ~0x300u) | static_cast<u32>(3 - s) << 8);
              break;
            }
            progress.Start(name, lay.blocks);
            ok = call("Read", [&] { res = paged(read, range.first, range.last - range.first + 1, true); });
            read_done = true;
          } else if (name == "otp_program") {
            host.SetDevOp(AlgorithmTypes::PROGRAM);
            ok = call("Program", [&] { res = paged(program, lay.blocks, lay.otp_pages, false); });
            programmed = true;
          } else if (name == "otp_verify") {
            host.SetDevOp(verify_op());
            ok = call("Verify", [&] { res = paged(verify, lay.blocks, lay.otp_pages, false); });
          } else if (name == "protect") {
            host.SetDevOp(AlgorithmTypes::PROTECT);
            ok = call("Protect", [&] { res = static_cast<FlashAlg*>(alg)->Protect(); });
          }
          if (ok)
            st.result = res;
          else
            st.error_report = true;
        });
      }
      if (powered) {
        run_step("power_down", [&](StepRecord& st) {
          host.SetDevOp(AlgorithmTypes::NO_OP);
          st_error(st, call("PowerDown", [&] { hv->PowerDown(); }));
        }, true);
      }
      current_step = "end";
    }
    if (module.Connected()) module.Destroy();
  }
  flush_debug();
  LM_Phapi::ModuleExit();

  ParseBadBlockLists(host.EventLog(), result.sockets);
  result.model_ns = prog.NowNs();
  result.host_peak_bytes = host.PeakBytes();

  // The output folder; result.json last.
  {
    std::ofstream ev(out_dir / "eventlog.txt", std::ios::binary | std::ios::trunc);
    for (const std::string& line : host.EventLog()) ev << LogLine(line) << '\n';
    if (!ev) throw JobError("cannot write " + (out_dir / "eventlog.txt").string());
  }
  if (options.write_dumps) {
    for (int s = 0; s < 4; ++s)
      if (job.sockets[s].present)
        WriteDump(lay, *prog.nand(3 - s), out_dir / ("socket" + std::to_string(s + 1) + ".bin"));
  }
  result.wall_ns = WallNs() - wall0;
  result.cpu_ns = CpuNs() - cpu0;
  WriteResultJson(job, result, out_dir / "result.json");
  return result;
}

}  // namespace nandjob
