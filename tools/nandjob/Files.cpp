#include "tools/nandjob/Files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "tools/nandjob/JobFile.h"

namespace nandjob {

namespace fs = std::filesystem;

namespace {

// Every name a run writes in its folder; each is written as NAME.tmp first.
constexpr std::array<const char*, 7> kOutputs = {"result.json", "debug.txt",   "eventlog.txt",
                                                 "socket1.bin", "socket2.bin", "socket3.bin",
                                                 "socket4.bin"};
constexpr const char* kTemp = ".tmp";

std::string Why(int err) {
  if (err == ENOENT) return "no such file";
  return std::strerror(err);
}

void Remove(const fs::path& p, const std::string& what) {
  std::error_code ec;
  fs::remove(p, ec);
  if (ec) throw JobError("cannot remove " + what + " " + p.string() + " (" + ec.message() + ")");
}

}  // namespace

InFile::InFile(const std::string& path, std::string lead) : lead_(std::move(lead)) {
  // O_NONBLOCK: opening a FIFO that has no writer must not wait for one
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) Fail(Why(errno));
  struct stat st {};
  if (::fstat(fd_, &st) != 0) Fail(Why(errno));
  if (S_ISDIR(st.st_mode)) Fail("a folder");
  if (!S_ISREG(st.st_mode)) Fail("not a regular file");
  size_ = static_cast<u64>(st.st_size);
}

InFile::~InFile() {
  if (fd_ >= 0) ::close(fd_);
}

void InFile::Fail(const std::string& why) const { throw JobError(lead_ + " (" + why + ")"); }

std::size_t InFile::Read(void* data, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::read(fd_, static_cast<char*>(data) + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) Fail(Why(errno));
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return got;
}

OutFile::OutFile(fs::path temp, std::string shown) : shown_(std::move(shown)) {
  fd_ = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) Fail(errno);
}

OutFile::~OutFile() {
  if (fd_ >= 0) ::close(fd_);
}

void OutFile::Fail(int err) const {
  throw JobError("cannot write " + shown_ + " (" + std::strerror(err) + ")");
}

void OutFile::Write(const void* data, std::size_t n) {
  if (fd_ < 0) Fail(EBADF);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t w = ::write(fd_, static_cast<const char*>(data) + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) Fail(errno);
    done += static_cast<std::size_t>(w);
  }
}

void OutFile::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) Fail(errno);
}

OutputFolder::OutputFolder(const std::string& path) : path_(path) { Lock(false); }

OutputFolder::~OutputFolder() {
  files_.clear();
  for (const std::string& name : started_) {
    std::error_code ec;
    fs::remove(path_ / (name + kTemp), ec);
  }
  if (fd_ >= 0) ::close(fd_);
}

void OutputFolder::Lock(bool create) {
  if (fd_ >= 0) return;
  std::error_code ec;
  if (create) {
    fs::create_directories(path_, ec);
    if (ec && !fs::is_directory(path_))
      throw JobError("cannot create the output folder " + path_.string() + " (" + ec.message() +
                     ")");
  }
  const auto st = fs::status(path_, ec);
  if (st.type() == fs::file_type::not_found) return;
  if (st.type() != fs::file_type::directory)
    throw JobError("cannot use the output folder " + path_.string() + " (not a folder)");
  fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0)
    throw JobError("cannot use the output folder " + path_.string() + " (" + Why(errno) + ")");
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd_);
    fd_ = -1;
    if (err == EWOULDBLOCK)
      throw JobError("the output folder " + path_.string() + " is in use by another run");
    throw JobError("cannot lock the output folder " + path_.string() + " (" + Why(err) + ")");
  }
}

void OutputFolder::RefuseAsInput(const std::string& file, const std::string& lead) const {
  for (const char* name : {"result.json", "result.json.tmp"}) {
    const fs::path p = path_ / name;
    std::error_code ec;
    if (fs::exists(p, ec) && fs::exists(file, ec) && fs::equivalent(file, p, ec))
      throw JobError(lead + " (the output folder's " + name + ", which this run replaces)");
  }
}

void OutputFolder::RemoveResult() {
  Lock(false);
  if (fd_ < 0) return;  // no folder, no result
  Remove(path_ / "result.json", "the earlier result");
  Remove(path_ / (std::string("result.json") + kTemp), "the earlier result");
}

void OutputFolder::Prepare() {
  Lock(true);
  if (fd_ < 0) throw JobError("cannot create the output folder " + path_.string());
  RemoveResult();
  for (const char* name : kOutputs) {
    Remove(path_ / name, "an earlier run's");
    Remove(path_ / (std::string(name) + kTemp), "an earlier run's");
  }
}

OutFile& OutputFolder::Start(const std::string& name) {
  started_.push_back(name);
  files_.push_back(std::make_unique<OutFile>(path_ / (name + kTemp), (path_ / name).string()));
  return *files_.back();
}

void OutputFolder::Publish() {
  for (auto& f : files_) f->Close();
  for (std::size_t i = 0; i < started_.size(); ++i) {
    const fs::path to = path_ / started_[i];
    std::error_code ec;
    fs::rename(path_ / (started_[i] + kTemp), to, ec);
    if (ec) throw JobError("cannot write " + to.string() + " (" + ec.message() + ")");
  }
  started_.clear();
  files_.clear();
}

}  // namespace nandjob
