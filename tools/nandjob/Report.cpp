/*
 * Turns a finished job into the two forms a user sees: an ordered JSON document and a
 * column-aligned text summary. Both walk the same records, first the steps in run order, then the
 * sockets, then the error report if there is one, and both take the final verdict from ExitStatus.
 * Values that are not known become null in the JSON and are left out or worded in the summary.
 * Nothing here changes the job or its result, so the two can be made in either order.
 */
#include "tools/nandjob/Report.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tools/nandjob/Runner.h"

namespace nandjob {

using json = nlohmann::ordered_json;

namespace {

// The digit count is a minimum, padded with zeros, so no value is cut: Hex(6, 2) gives "0x06" and
// Hex(0x5003, 1) gives "0x5003". A u32 needs at most eight digits, which fits the buffer.
std::string Hex(u32 v, int digits) {
  char t[16];
  std::snprintf(t, sizeof t, "0x%0*X", digits, v);
  return t;
}

double Seconds(u64 ns) { return static_cast<double>(ns) / 1e9; }

// Switches unit at one second: 1500000000 ns prints as "1.500 s" and 250000 ns as "0.250 ms".
std::string Time(u64 ns) {
  char t[32];
  const double s = Seconds(ns);
  if (s >= 1.0)
    std::snprintf(t, sizeof t, "%.3f s", s);
  else
    std::snprintf(t, sizeof t, "%.3f ms", s * 1e3);
  return t;
}

}  // namespace

std::string HexAddress(u32 address) { return Hex(address, 1); }

std::string ResultJson(const JobSpec& job, const JobResult& r) {
  json j;
  j["job"] = job.job_path;
  if (r.scheme_known)
    j["scheme"] = {{"id", Hex(r.scheme_id, 2)}, {"name", r.scheme_name}};
  else
    j["scheme"] = nullptr;
  j["fpga"] = {{"version", Hex(r.fpga_version, 4)}, {"revision", r.fpga_revision}};
  json steps = json::array();
  for (const StepRecord& s : r.steps) {
    json st;
    st["step"] = s.name;
    // A skipped step, a step ended by an error report and the two power steps carry no result.
    // Null keeps them apart from a step that returned a code.
    if (s.result) {
      st["result"] = *s.result;
      st["result_name"] = ResultName(*s.result);
    } else {
      st["result"] = nullptr;
      st["result_name"] = nullptr;
    }
    st["skipped"] = s.skipped;
    st["error_report"] = s.error_report;
    st["model_time_s"] = Seconds(s.model_ns);
    st["cpu_time_s"] = Seconds(s.cpu_ns);
    st["wall_time_s"] = Seconds(s.wall_ns);
    steps.push_back(st);
  }
  j["steps"] = steps;
  json sockets = json::object();
  for (int i = 0; i < 4; ++i) {
    // The index counts from 0, while the key written below is the operator's number from 1. Empty
    // sockets get no entry.
    const SocketRecord& s = r.sockets[i];
    if (!s.present) continue;
    json so;
    // a job that an error report ended has not finished any socket it did not fail
    so["status"] = s.failed ? "fail" : r.error ? "incomplete" : "pass";
    if (s.failed) {
      so["failing_step"] = s.fail_step;
      so["operation"] = OpName(s.fail_op);
      so["operation_code"] = s.fail_op;
      so["address"] = HexAddress(s.fail_address);
    } else {
      // The keys stay, as null, so a reader finds the same fields in a passing and a failing
      // socket.
      so["failing_step"] = nullptr;
      so["operation"] = nullptr;
      so["operation_code"] = nullptr;
      so["address"] = nullptr;
    }
    // An empty list means the algorithm posted no bad blocks; null means it posted no list for
    // this socket.
    if (s.bad_blocks_known)
      so["bad_blocks"] = s.bad_blocks;
    else
      so["bad_blocks"] = nullptr;
    sockets[std::to_string(i + 1)] = so;
  }
  j["sockets"] = sockets;
  if (r.error) {
    j["error"] = {{"code", r.error->code},
                  {"line", r.error->line},
                  {"file", r.error->file},
                  {"text", r.error->has_text ? json(r.error->text) : json(nullptr)},
                  {"during", r.error->during}};
  } else {
    j["error"] = nullptr;
  }
  j["model_time_s"] = Seconds(r.model_ns);
  j["wall_time_s"] = Seconds(r.wall_ns);
  j["cpu_time_s"] = Seconds(r.cpu_ns);
  j["exit_status"] = r.ExitStatus();
  return j.dump(2) + "\n";
}

std::string Summary(const JobSpec& job, const JobResult& r, const std::string& out_dir) {
  std::ostringstream s;
  char line[256];
  s << "job " << job.job_path << "\n";
  if (r.scheme_known) {
    std::snprintf(line, sizeof line, "  scheme %s \"%s\", FPGA %s revision %u\n",
                  Hex(r.scheme_id, 2).c_str(), r.scheme_name.c_str(),
                  Hex(r.fpga_version, 4).c_str(), r.fpga_revision);
  } else {
    std::snprintf(line, sizeof line, "  scheme not registered, FPGA %s revision %u\n",
                  Hex(r.fpga_version, 4).c_str(), r.fpga_revision);
  }
  s << line;
  std::snprintf(line, sizeof line, "  %-12s %-30s %12s %12s\n", "step", "result", "model time",
                "cpu time");
  s << line;
  for (const StepRecord& st : r.steps) {
    // The order decides: a step ended by an error report has no result to show, and "-" is left
    // for power_up and power_down, which return none.
    std::string res = st.skipped        ? "skipped (no socket left)"
                      : st.error_report ? "ended by the error report"
                      : st.result ? std::to_string(*st.result) + " " + ResultName(*st.result)
                                  : "-";
    std::snprintf(line, sizeof line, "  %-12s %-30s %12s %12s\n", st.name.c_str(), res.c_str(),
                  Time(st.model_ns).c_str(), Time(st.cpu_ns).c_str());
    s << line;
  }
  for (int i = 0; i < 4; ++i) {
    const SocketRecord& so = r.sockets[i];
    s << "  socket " << i + 1 << ": ";
    if (!so.present) {
      s << "empty\n";
      continue;
    }
    // A socket that failed before the error report still shows its own failure below.
    if (!so.failed && r.error)
      s << "not completed (the job ended with an error report)";
    else if (so.failed) {
      // The address holds the page in its low 12 bits and the block above them: 0x5003 is block 5,
      // page 3.
      s << "FAIL in " << so.fail_step << ", " << OpName(so.fail_op) << " at "
        << HexAddress(so.fail_address);
      // identification and scan reports carry no page address
      if (so.fail_op != AlgorithmTypes::IDCHECK && so.fail_op != AlgorithmTypes::BBCHECK)
        s << " (block " << (so.fail_address >> 12) << ", page " << (so.fail_address & 0xFFF) << ")";
    } else {
      s << "pass";
    }
    if (so.bad_blocks_known) {
      s << "; bad blocks:";
      if (so.bad_blocks.empty()) s << " none";
      for (std::size_t k = 0; k < so.bad_blocks.size(); ++k)
        s << (k ? ", " : " ") << so.bad_blocks[k];
    }
    s << "\n";
  }
  if (r.error) {
    s << "  error " << r.error->code << " at " << r.error->file << " line " << r.error->line;
    if (r.error->has_text) s << ": " << r.error->text;
    s << " (in " << r.error->during << ")\n";
  }
  std::snprintf(line, sizeof line, "  model time %s, wall time %s\n", Time(r.model_ns).c_str(),
                Time(r.wall_ns).c_str());
  s << line;
  // The remaining status, 2, comes with an error report and takes the last text.
  const int status = r.ExitStatus();
  s << "  " << (status == 0 ? "PASS" : status == 1 ? "FAIL" : "JOB NOT RUN") << "; output in "
    << out_dir << "\n";
  return s.str();
}

}  // namespace nandjob
