// The job runner's files: inputs read without blocking on what is not a regular file, outputs
// written aside and moved in as a set, and the output folder locked for one run at a time.
#pragma once
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"

namespace nandjob {

// An input file: regular files only (a FIFO, a device such as /dev/zero or a folder is refused
// without reading from it). Errors read "<lead> (<why>)".
class InFile {
 public:
  InFile(const std::string& path, std::string lead);
  ~InFile();
  InFile(const InFile&) = delete;
  InFile& operator=(const InFile&) = delete;

  u64 size() const { return size_; }
  // Up to n bytes; fewer only at the end of the file.
  std::size_t Read(void* data, std::size_t n);
  [[noreturn]] void Fail(const std::string& why) const;

 private:
  int fd_ = -1;
  u64 size_ = 0;
  std::string lead_;
};

// An output under a temporary name; errors name the file it becomes.
class OutFile {
 public:
  OutFile(std::filesystem::path temp, std::string shown);
  ~OutFile();
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;

  void Write(const void* data, std::size_t n);
  void Write(const std::string& text) { Write(text.data(), text.size()); }
  void Close();

 private:
  [[noreturn]] void Fail(int err) const;
  int fd_ = -1;
  std::string shown_;
};

// The folder a run writes: result.json, eventlog.txt, debug.txt and socketN.bin. It is locked
// while a run uses it, so that two runs never mix their files; an earlier run's files go before
// this run writes, and this run's files are written aside and moved in at the end, result.json
// last, so that a result only ever stands beside the outputs of its own run.
class OutputFolder {
 public:
  // Locks the folder when it exists; throws JobError when another run holds it.
  explicit OutputFolder(const std::string& path);
  // Unlocks; the temporaries of outputs not moved in go.
  ~OutputFolder();
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Throws JobError("<lead> (why)") when `file`, an input, is the folder's result or its
  // temporary, which a run removes before it reads its inputs.
  void RefuseAsInput(const std::string& file, const std::string& lead) const;
  // Removes an earlier result (and a leftover temporary); throws when it cannot, before anything
  // is written.
  void RemoveResult();
  // Creates the folder when missing and locks it, then removes the rest of an earlier run's
  // outputs and temporaries; throws when it cannot.
  void Prepare();

  // An output (by its name in the folder), written aside until Publish.
  OutFile& Start(const std::string& name);
  // Moves every started output into place, in the order started; throws when one cannot be moved.
  void Publish();

 private:
  void Lock(bool create);

  std::filesystem::path path_;
  int fd_ = -1;
  std::vector<std::string> started_;
  std::vector<std::unique_ptr<OutFile>> files_;
};

}  // namespace nandjob
