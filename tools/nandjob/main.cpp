// nandjob: runs a programming job on the simulated programmer.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>

#include "bbm/BadBlockMgr.h"
#include "tools/nandjob/Files.h"
#include "tools/nandjob/ImageGen.h"
#include "tools/nandjob/JobFile.h"
#include "tools/nandjob/Report.h"
#include "tools/nandjob/Runner.h"

namespace {

namespace fs = std::filesystem;

// Parses the command line into one of three subcommands and maps the outcome to the process exit
// status. A run opens the output folder first, then loads the job, executes it and prints a
// summary, with the same folder object passed along all the way. Problems in the helpers arrive as
// exceptions and end in the handler at the bottom of main, which prints one line and returns 2.
constexpr const char* kVersion = "nandjob 0.1.0";

// Beside the job file, named after it without its extension.
std::string DefaultOutDir(const std::string& job_path) {
  fs::path p(job_path);
  fs::path out = p.parent_path() / p.stem();
  // "jobs/a.json" gives "jobs/a", but a job file without an extension, "jobs/a", would give its
  // own path as the folder, so it becomes "jobs/a.out".
  if (out == p) out += ".out";
  return out.string();
}

// A message as one line: names and paths from the job file may hold line breaks.
std::string OneLine(const std::string& text) {
  std::string out;
  for (const char c : text) {
    // The cast below keeps UTF-8 bytes intact: where char is signed, bytes from 0x80 up are
    // negative and would otherwise count as control characters.
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (static_cast<unsigned char>(c) < 0x20)
      out += ' ';
    else
      out += c;
  }
  return out;
}

int ListSchemes(bool as_json) {
  nlohmann::json list = nlohmann::json::array();
  for (int i = 0; i < BadBlockMgr::iNumBBQEntries; ++i) {
    BadBlockMgr::BBQueryFunc q = BadBlockMgr::BBQ_Ptrs[i];
    if (q == nullptr) continue;
    void* name = nullptr;
    void* id = nullptr;
    void* file = nullptr;
    // An entry must answer all three queries to be listed; one that declines any of them is left
    // out silently.
    if (!q(BadBlockMgr::BBQ_SCHEME_NAME, &name) || !q(BadBlockMgr::BBQ_UNIQUE_ID, &id) ||
        !q(BadBlockMgr::BBQ_FILE_NAME, &file))
      continue;
    // The ID comes back as the pointer value itself, not as something to dereference, unlike the
    // two strings.
    const auto value = static_cast<u32>(reinterpret_cast<std::uintptr_t>(id));
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X", value);
    const char* n = name ? static_cast<const char*>(name) : "";
    const char* f = file ? static_cast<const char*>(file) : "";
    if (as_json)
      list.push_back({{"id", hex}, {"name", n}, {"file", f}});
    else
      std::printf("%s\t%s\t%s\n", hex, n, f);
  }
  // JSON is printed once, after the loop, so that it forms a single document; with no schemes it
  // is an empty array. Text rows go out as they are found.
  if (as_json) std::printf("%s\n", list.dump(2).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Runs a NAND programming job on the simulated four-socket programmer.", "nandjob"};
  app.set_version_flag("--version", kVersion);
  app.require_subcommand(1);

  std::string job_path, out_dir;
  bool quiet = false;
  CLI::App* run = app.add_subcommand("run", "Run a job file and write its output folder");
  run->add_option("job", job_path, "the job file (JSON)")->required();
  run->add_option("--out", out_dir, "output folder (default: beside the job file, named after it)");
  run->add_flag("--quiet", quiet, "print no summary and no progress");

  bool as_json = false;
  CLI::App* schemes = app.add_subcommand("schemes", "List the registered bad-block schemes");
  schemes->add_flag("--json", as_json, "as JSON");

  std::string image_path, device_json;
  u32 blocks = 64, seed = 1;
  bool otp = false;
  CLI::App* image = app.add_subcommand("make-image", "Write a test image in the device layout");
  image->add_option("file", image_path, "image file to write")->required();
  image->add_option("--blocks", blocks, "blocks of data (at most the device's blocks)");
  image->add_option("--seed", seed, "pattern seed");
  image->add_flag("--otp", otp, "also the OTP pages, after all the device's blocks");
  image->add_option("--device", device_json,
                    "the device, as a job file's \"device\" object (JSON; default: this build's)");

  try {
    // CLI11 reports help and version requests by throwing. Those types derive from ParseError, so
    // their handlers must stay ahead of it, or asking for help would end as a usage error.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "nandjob: %s (see nandjob --help)\n", e.what());
    // Shares 2 with a job that could not run, which leaves 1 to mean that a socket failed.
    return 2;
  }

  try {
    if (*schemes) return ListSchemes(as_json);
    if (*image) {
      const DeviceRecord device =
          device_json.empty() ? DeviceRecord{} : nandjob::ParseDevice(device_json);
      nandjob::WriteImage(image_path, blocks, seed, otp, device);
      return 0;
    }
    nandjob::RunOptions options;
    options.out_dir = out_dir.empty() ? DefaultOutDir(job_path) : out_dir;
    // The bar is drawn only on a terminal, so redirected stderr stays free of it.
    options.progress = !quiet && isatty(STDERR_FILENO);
    // Created before the job is read because the load failure path below needs it to remove the
    // old result.
    nandjob::OutputFolder folder(options.out_dir);
    folder.RefuseAsInput(job_path, "cannot read job file " + job_path);
    // an earlier run's result must never pass for this one's, not even when the job is bad
    const nandjob::JobSpec job = [&] {
      try {
        return nandjob::LoadJob(job_path);
      } catch (const nandjob::JobError&) {
        folder.RemoveResult();
        throw;
      }
    }();
    const nandjob::JobResult result = nandjob::RunJob(job, options, folder);
    if (!quiet) std::fputs(nandjob::Summary(job, result, options.out_dir).c_str(), stdout);
    // Goes to stderr even with --quiet, which silences only the summary and the progress bar.
    if (result.error) {
      std::fprintf(stderr, "nandjob: the job ended with error %u at %s line %u%s%s\n",
                   result.error->code, result.error->file.c_str(), result.error->line,
                   result.error->has_text ? ": " : "", result.error->text.c_str());
    }
    return result.ExitStatus();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "nandjob: %s\n", OneLine(e.what()).c_str());
    return 2;
  }
}
