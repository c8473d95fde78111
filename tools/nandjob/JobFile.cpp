#include "tools/nandjob/JobFile.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>

#include "tools/nandjob/Files.h"

namespace nandjob {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

[[noreturn]] void Fail(const std::string& key, const std::string& what) {
  throw JobError("\"" + key + "\": " + what);
}

void OnlyKeys(const json& obj, const std::string& where, const std::vector<std::string>& allowed) {
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    if (std::find(allowed.begin(), allowed.end(), it.key()) == allowed.end())
      Fail(where.empty() ? it.key() : where + "." + it.key(), "unknown key");
  }
}

// Text that claims to be a hex number.
bool IsHexText(const std::string& s) {
  return s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
}

// A number given as a JSON number or as a "0x..." string (hex digits only: no sign, no blank).
std::optional<u64> AsNumber(const json& v) {
  if (v.is_number_unsigned()) return v.get<u64>();
  if (v.is_number_integer()) {
    const auto n = v.get<s64>();
    if (n < 0) return std::nullopt;
    return static_cast<u64>(n);
  }
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    if (IsHexText(s)) {
      u64 n = 0;
      const char* end = s.data() + s.size();
      const auto [at, ec] = std::from_chars(s.data() + 2, end, n, 16);
      if (ec == std::errc() && at == end) return n;
    }
  }
  return std::nullopt;
}

[[noreturn]] void NotHex(const std::string& key, const std::string& text) {
  Fail(key, "\"" + text + "\" is not a hex number (\"0x\" and hex digits only, no sign or blank)");
}

u32 Number32(const json& v, const std::string& key) {
  auto n = AsNumber(v);
  if (!n && v.is_string() && IsHexText(v.get_ref<const std::string&>()))
    NotHex(key, v.get_ref<const std::string&>());
  if (!n || *n > std::numeric_limits<u32>::max())
    Fail(key, "must be a number from 0 to 0xFFFFFFFF (or a \"0x...\" string)");
  return static_cast<u32>(*n);
}

std::vector<u32> NumberList(const json& v, const std::string& key) {
  if (!v.is_array()) Fail(key, "must be a list of numbers");
  std::vector<u32> out;
  for (std::size_t i = 0; i < v.size(); ++i)
    out.push_back(Number32(v[i], key + "[" + std::to_string(i) + "]"));
  return out;
}

template <std::size_t N>
std::vector<std::array<u32, N>> TupleList(const json& v, const std::string& key) {
  if (!v.is_array()) Fail(key, "must be a list of lists of " + std::to_string(N) + " numbers");
  std::vector<std::array<u32, N>> out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const std::string k = key + "[" + std::to_string(i) + "]";
    if (!v[i].is_array() || v[i].size() != N)
      Fail(k, "must be a list of " + std::to_string(N) + " numbers");
    std::array<u32, N> t{};
    for (std::size_t j = 0; j < N; ++j) t[j] = Number32(v[i][j], k);
    out.push_back(t);
  }
  return out;
}

// The DOM of a job file, read strictly: a key given twice in one object and a number beyond the
// range of a double are refused with the key's path (and the number's position).
class StrictReader : public nlohmann::json_sax<json> {
 public:
  // root_name: the path of the text's root value ("device" for a device object on its own).
  explicit StrictReader(const std::string& text, std::string root_name = {})
      : text_(text), root_name_(std::move(root_name)) {}

  json root;
  std::string error;  // why the text cannot be used; empty when it can

  bool null() override { return Put(nullptr); }
  bool boolean(bool v) override { return Put(v); }
  bool number_integer(number_integer_t v) override { return Put(v); }
  bool number_unsigned(number_unsigned_t v) override { return Put(v); }
  bool number_float(number_float_t v, const string_t&) override { return Put(v); }
  bool string(string_t& v) override { return Put(std::move(v)); }
  bool binary(binary_t& v) override { return Put(json::binary(std::move(v))); }
  bool start_object(std::size_t) override { return Open(json::object()); }
  bool start_array(std::size_t) override { return Open(json::array()); }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }
  bool key(string_t& k) override {
    Frame& f = stack_.back();
    f.key = k;
    if (f.value->contains(k)) {
      error = "\"" + Path() + "\": the key is given twice";
      return false;
    }
    return true;
  }
  bool parse_error(std::size_t position, const std::string& token,
                   const nlohmann::detail::exception& ex) override {
    if (ex.id == 406) {  // a number too large for a double (1e400)
      const std::string path = Path();
      error = (path.empty() ? "" : "\"" + path + "\": ") + "the number " + token + " at " +
              Where(position) + " is out of range";
    } else {
      error = (root_name_.empty() ? "" : root_name_ + ": ") + "not valid JSON: " + ex.what();
    }
    return false;
  }

 private:
  struct Frame {
    json* value;
    std::string key;  // objects: the key being read
  };

  // The value being read, where it goes.
  bool Put(json v) {
    Place(std::move(v));
    return true;
  }
  json* Place(json v) {
    if (stack_.empty()) {
      root = std::move(v);
      return &root;
    }
    Frame& f = stack_.back();
    if (f.value->is_array()) {
      f.value->push_back(std::move(v));
      return &f.value->back();
    }
    return &((*f.value)[f.key] = std::move(v));
  }
  bool Open(json v) {
    json* at = Place(std::move(v));
    stack_.push_back({at, {}});
    return true;
  }
  bool Close() {
    stack_.pop_back();
    return true;
  }

  // "sockets.1.bad_blocks[2]": where the value being read goes.
  std::string Path() const {
    std::string p = root_name_;
    for (std::size_t i = 0; i < stack_.size(); ++i) {
      const Frame& f = stack_[i];
      if (f.value->is_array()) {
        // an outer list holds the open element already
        const std::size_t n = f.value->size() - (i + 1 < stack_.size() ? 1 : 0);
        p += "[" + std::to_string(n) + "]";
      } else {
        p += (p.empty() ? "" : ".") + f.key;
      }
    }
    return p;
  }

  std::string Where(std::size_t position) const {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < position && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
  }

  const std::string& text_;
  const std::string root_name_;
  std::vector<Frame> stack_;
};

// The strictly read DOM of a JSON text; throws JobError naming the problem.
json ReadStrict(const std::string& text, const std::string& root_name = {}) {
  StrictReader reader(text, root_name);
  json::sax_parse(text, &reader);
  if (!reader.error.empty()) throw JobError(reader.error);
  return std::move(reader.root);
}

DeviceRecord DeviceFrom(const json& v, const std::string& where) {
  if (!v.is_object()) Fail(where, "must be an object");
  OnlyKeys(v, where,
           {"main_bytes", "spare_bytes", "pages_per_block", "blocks", "bus_width", "id",
            "mark_byte", "mark_pages"});
  DeviceRecord d;
  auto number = [&](const char* key, u32& out) {
    if (v.contains(key)) out = Number32(v[key], where + "." + key);
  };
  number("main_bytes", d.main_bytes);
  number("spare_bytes", d.spare_bytes);
  number("pages_per_block", d.pages_per_block);
  number("blocks", d.blocks);
  number("bus_width", d.bus_width);
  number("mark_byte", d.mark_byte);
  if (v.contains("id")) {
    d.id.clear();
    for (u32 b : NumberList(v["id"], where + ".id")) {
      if (b > 0xFF) Fail(where + ".id", "ID bytes must be 0 to 255");
      d.id.push_back(static_cast<u8>(b));
    }
  }
  if (v.contains("mark_pages")) d.mark_pages = NumberList(v["mark_pages"], where + ".mark_pages");
  const DeviceProblem problem = DeviceCheck(d);
  if (!problem.field.empty()) Fail(where + "." + problem.field, problem.what);
  return d;
}

std::string Resolve(const std::string& base_dir, const std::string& p) {
  fs::path path(p);
  if (path.is_relative()) path = fs::path(base_dir) / path;
  return path.lexically_normal().string();
}

}  // namespace

const std::vector<std::string>& KnownSteps() {
  static const std::vector<std::string> steps = {"erase",       "blank_check", "program",
                                                 "verify",      "read",        "otp_program",
                                                 "otp_verify",  "protect"};
  return steps;
}

const std::vector<std::string>& KnownFpgas() {
  static const std::vector<std::string> fpgas = {"standard",    "x16-tsop",
                                                 "accelerated", "accelerated-records",
                                                 "superboost",  "superboost-records"};
  return fpgas;
}

JobSpec ParseJob(const std::string& text, const std::string& base_dir) {
  const json j = ReadStrict(text);
  if (!j.is_object()) throw JobError("the job file must hold one JSON object");
  OnlyKeys(j, "", {"image", "parameters", "fpga", "device", "sockets", "steps", "block_range"});

  JobSpec job;
  if (!j.contains("image")) Fail("image", "missing");
  if (!j["image"].is_string() || j["image"].get<std::string>().empty())
    Fail("image", "must be a file name");
  job.image = Resolve(base_dir, j["image"].get<std::string>());

  if (j.contains("parameters")) {
    const json& p = j["parameters"];
    if (!p.is_object()) Fail("parameters", "must be an object of names and values");
    for (auto it = p.begin(); it != p.end(); ++it) {
      const std::string key = "parameters." + it.key();
      const json& v = it.value();
      if (v.is_number()) {
        job.parameters[it.key()] = Number32(v, key);
      } else if (v.is_string()) {
        if (IsHexText(v.get_ref<const std::string&>())) {
          const auto n = AsNumber(v);
          if (!n) NotHex(key, v.get_ref<const std::string&>());
          if (*n > std::numeric_limits<u32>::max()) Fail(key, "does not fit 32 bits");
          job.parameters[it.key()] = static_cast<u32>(*n);
        } else {
          job.parameters[it.key()] = v.get<std::string>();
        }
      } else if (v.is_boolean()) {
        job.parameters[it.key()] = static_cast<u32>(v.get<bool>() ? 1 : 0);
      } else {
        Fail(key, "must be a number or a text");
      }
    }
  }

  if (j.contains("fpga")) {
    const json& f = j["fpga"];
    if (f.is_string()) {
      const std::string name = f.get<std::string>();
      const auto& known = KnownFpgas();
      if (std::find(known.begin(), known.end(), name) == known.end()) {
        std::string list;
        for (auto& k : known) list += (list.empty() ? "" : ", ") + k;
        Fail("fpga", "unknown variant \"" + name + "\" (known: " + list + ")");
      }
      job.fpga = {name, 0, 0};
    } else if (f.is_object()) {
      OnlyKeys(f, "fpga", {"version", "revision"});
      if (!f.contains("version")) Fail("fpga.version", "missing");
      const u32 version = Number32(f["version"], "fpga.version");
      if (version > 0xFFFF) Fail("fpga.version", "must fit 16 bits");
      u32 revision = 0;
      if (f.contains("revision")) revision = Number32(f["revision"], "fpga.revision");
      if (revision > 0xFF) Fail("fpga.revision", "must fit 8 bits");
      job.fpga = {"custom", static_cast<u16>(version), static_cast<u8>(revision)};
    } else {
      Fail("fpga", "must be a variant name or {\"version\", \"revision\"}");
    }
  }

  if (j.contains("device")) job.device = DeviceFrom(j["device"], "device");

  if (j.contains("block_range")) {
    const json& r = j["block_range"];
    if (!r.is_array() || r.size() != 2) Fail("block_range", "must be [first, last] (block numbers)");
    BlockRange range{Number32(r[0], "block_range[0]"), Number32(r[1], "block_range[1]")};
    if (range.first > range.last) Fail("block_range", "the first block is after the last");
    if (range.last >= job.device.blocks)
      Fail("block_range", "block " + std::to_string(range.last) +
                              " is beyond the device (blocks 0 to " +
                              std::to_string(job.device.blocks - 1) + ")");
    job.block_range = range;
  }

  if (j.contains("sockets")) {
    const json& s = j["sockets"];
    if (!s.is_object()) Fail("sockets", "must be an object keyed \"1\" to \"4\"");
    for (auto it = s.begin(); it != s.end(); ++it) {
      const std::string& k = it.key();
      if (k.size() != 1 || k[0] < '1' || k[0] > '4')
        Fail("sockets." + k, "unknown socket (sockets are \"1\" to \"4\")");
      const std::string where = "sockets." + k;
      const json& v = it.value();
      if (!v.is_object()) Fail(where, "must be an object");
      OnlyKeys(v, where,
               {"bad_blocks", "program_fail", "erase_fail", "bit_flips", "never_ready", "id",
                "contents"});
      SocketSpec& sock = job.sockets[static_cast<std::size_t>(k[0] - '1')];
      sock.present = true;
      if (v.contains("bad_blocks")) sock.bad_blocks = NumberList(v["bad_blocks"], where + ".bad_blocks");
      if (v.contains("program_fail"))
        sock.program_fail = TupleList<2>(v["program_fail"], where + ".program_fail");
      if (v.contains("erase_fail")) sock.erase_fail = NumberList(v["erase_fail"], where + ".erase_fail");
      if (v.contains("bit_flips")) sock.bit_flips = TupleList<4>(v["bit_flips"], where + ".bit_flips");
      if (v.contains("never_ready")) {
        if (!v["never_ready"].is_boolean()) Fail(where + ".never_ready", "must be true or false");
        sock.never_ready = v["never_ready"].get<bool>();
      }
      if (v.contains("id")) {
        for (u32 b : NumberList(v["id"], where + ".id")) {
          if (b > 0xFF) Fail(where + ".id", "ID bytes must be 0 to 255");
          sock.id.push_back(static_cast<u8>(b));
        }
      }
      if (v.contains("contents")) {
        if (!v["contents"].is_string() || v["contents"].get<std::string>().empty())
          Fail(where + ".contents", "must be a file name");
        sock.contents = Resolve(base_dir, v["contents"].get<std::string>());
      }
    }
  }

  if (j.contains("steps")) {
    const json& st = j["steps"];
    if (!st.is_array()) Fail("steps", "must be a list of step names");
    for (std::size_t i = 0; i < st.size(); ++i) {
      const std::string key = "steps[" + std::to_string(i) + "]";
      if (!st[i].is_string()) Fail(key, "must be a step name");
      const std::string name = st[i].get<std::string>();
      const auto& known = KnownSteps();
      if (std::find(known.begin(), known.end(), name) == known.end())
        Fail(key, "unknown step \"" + name + "\"");
      job.steps.push_back(name);
    }
  } else {
    job.steps = {"erase", "blank_check", "program", "verify"};
  }
  return job;
}

DeviceRecord ParseDevice(const std::string& text) {
  return DeviceFrom(ReadStrict(text, "device"), "device");
}

JobSpec LoadJob(const std::string& path) {
  InFile in(path, "cannot read job file " + path);
  std::string text;
  // a file that grows while it is read stops at the limit too
  text.resize(static_cast<std::size_t>(std::min<u64>(in.size(), kMaxJobFileBytes) + 1));
  text.resize(in.Read(text.data(), text.size()));
  if (in.size() > kMaxJobFileBytes || text.size() > kMaxJobFileBytes)
    in.Fail("larger than a job file can be, " + std::to_string(kMaxJobFileBytes >> 20) + " MiB");
  fs::path p(path);
  JobSpec job = ParseJob(text, p.has_parent_path() ? p.parent_path().string() : ".");
  job.job_path = path;
  return job;
}

}  // namespace nandjob
