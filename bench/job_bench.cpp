// Whole-device job on the simulated programmer: 1024-block devices in four sockets, the skip
// scheme, program then verify, along one path (cpu: CPU-driven bus cycles on a standard FPGA;
// sm: the accelerated FPGA's state machine; sb: Super-Boost). Prints one table row; with
// --header the table's header. bench/job_bench.sh runs the three paths, one process each. The
// last line on stderr gives the page operations (page programs and page reads of all sockets),
// for instruction counts per page operation.
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "sim/Timing.h"
#include "tools/nandjob/ImageGen.h"
#include "tools/nandjob/Runner.h"

namespace {

namespace fs = std::filesystem;
using nandjob::Layout;

constexpr u32 kImageBlocks = 1004;  // what the skip scheme takes with 20 blocks held in reserve
constexpr u32 kPageWords = Layout::kPageBytes;  // x8 bus
// Bus cycles of one page program: 80h, 2 column and 2 row cycles, the page, 10h, 70h and one
// status read.
constexpr u64 kProtocolMinCycles = 1 + 4 + kPageWords + 1 + 1 + 1;

void Header() {
  std::printf("%-4s %10s %10s %10s %9s %10s %12s %11s %12s %9s %6s\n", "path", "wall_s", "cpu_s",
              "steps_wall", "model_s", "wall/model", "model/bound", "cycles/pg", "cycles/min",
              "peak_MiB", "result");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--header") == 0) {
    Header();
    return 0;
  }
  const std::string path = argc >= 2 ? argv[1] : "sm";
  std::string fpga;
  if (path == "cpu")
    fpga = "standard";
  else if (path == "sm")
    fpga = "accelerated";
  else if (path == "sb")
    fpga = "superboost";
  else {
    std::fprintf(stderr, "job_bench: path must be cpu, sm or sb\n");
    return 2;
  }
  const fs::path dir = argc >= 3 ? fs::path(argv[2]) : fs::temp_directory_path() / "nandjob_bench";
  fs::create_directories(dir);
  const fs::path image = dir / "image.bin";
  if (!fs::exists(image) || fs::file_size(image) != kImageBlocks * Layout::kBlockBytes)
    nandjob::WriteImage(image.string(), kImageBlocks, 7, false);

  nandjob::JobSpec job;
  job.job_path = (dir / ("bench-" + path + ".json")).string();
  job.image = image.string();
  job.parameters["Bad block handling type"] = u32{1};
  job.fpga.name = fpga;
  const u32 bad[4][3] = {{17, 300, 301}, {5, 6, 900}, {1, 512, 1003}, {40, 41, 42}};
  for (int s = 0; s < 4; ++s) {
    job.sockets[s].present = true;
    job.sockets[s].bad_blocks.assign(bad[s], bad[s] + 3);
  }
  job.steps = {"program", "verify"};

  nandjob::RunOptions options;
  options.out_dir = (dir / ("out-" + path)).string();
  nandjob::JobResult r;
  try {
    r = nandjob::RunJob(job, options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "job_bench: %s\n", e.what());
    return 2;
  }

  u64 steps_wall = 0, program_ns = 0, verify_ns = 0;
  u64 pages_programmed = 0, pages_verified = 0, program_cycles = 0, page_ops = 0;
  sim::BusCycleCounts program_kinds{};
  for (const auto& st : r.steps) {
    if (st.name != "program" && st.name != "verify") continue;
    steps_wall += st.wall_ns;
    for (int d = 0; d < 4; ++d) {
      page_ops += st.name == "program" ? st.programs[d] : st.reads[d];
      if (st.name == "program") {
        if (st.programs[d] > pages_programmed) {
          pages_programmed = st.programs[d];
          program_cycles = st.cycles[d].Total();
          program_kinds = st.cycles[d];
        }
      } else {
        pages_verified = std::max(pages_verified, st.reads[d]);
      }
    }
    (st.name == "program" ? program_ns : verify_ns) += st.model_ns;
  }
  // The devices work in parallel: the bound is one device's pages at its own speed.
  const double bound_ns =
      static_cast<double>(pages_programmed) *
          static_cast<double>(sim::timing::kNandProgramNs + kPageWords * sim::timing::kSmCycleNs) +
      static_cast<double>(pages_verified) *
          static_cast<double>(sim::timing::kNandReadNs + kPageWords * sim::timing::kSmCycleNs);
  const double model_ns = static_cast<double>(program_ns + verify_ns);
  const double cycles_per_page =
      pages_programmed ? static_cast<double>(program_cycles) / static_cast<double>(pages_programmed) : 0.0;

  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  const double peak_mib = static_cast<double>(ru.ru_maxrss) / 1024.0;
  const int status = r.ExitStatus();
  std::printf("%-4s %10.2f %10.2f %10.2f %9.2f %10.3f %12.3f %11.1f %12.3f %9.0f %6s\n", path.c_str(),
              static_cast<double>(r.wall_ns) / 1e9, static_cast<double>(r.cpu_ns) / 1e9,
              static_cast<double>(steps_wall) / 1e9, model_ns / 1e9,
              model_ns > 0 ? static_cast<double>(steps_wall) / model_ns : 0.0,
              bound_ns > 0 ? model_ns / bound_ns : 0.0, cycles_per_page,
              cycles_per_page / static_cast<double>(kProtocolMinCycles), peak_mib,
              status == 0 ? "pass" : status == 1 ? "fail" : "error");
  if (r.error)
    std::fprintf(stderr, "job_bench %s: error %u at %s line %u: %s\n", path.c_str(), r.error->code,
                 r.error->file.c_str(), r.error->line, r.error->text.c_str());
  std::fprintf(stderr, "job_bench %s: %llu pages programmed, %llu verified per socket\n",
               path.c_str(), static_cast<unsigned long long>(pages_programmed),
               static_cast<unsigned long long>(pages_verified));
  if (pages_programmed != 0) {
    const double n = static_cast<double>(pages_programmed);
    std::fprintf(stderr,
                 "job_bench %s: bus cycles per programmed page: %.1f command, %.1f address, %.1f "
                 "data in, %.1f data out, %.1f status\n",
                 path.c_str(), static_cast<double>(program_kinds.command) / n,
                 static_cast<double>(program_kinds.address) / n,
                 static_cast<double>(program_kinds.data_in) / n,
                 static_cast<double>(program_kinds.data_out) / n,
                 static_cast<double>(program_kinds.status) / n);
  }
  std::fprintf(stderr, "job_bench %s: %llu page operations\n", path.c_str(),
               static_cast<unsigned long long>(page_ops));
  fs::remove_all(options.out_dir);
  return status;
}
