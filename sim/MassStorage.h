// The host's mass storage that Super-Boost streams the image from: the host side of
// MassStorageCmd (query, seek, advance) and the byte stream the FPGA's loader fetches.
//
// The stream is the host's image (bytes past its end read 0xFF). The host reports as its stream
// position the image offset of the byte that sits at the start of the page-RAM half selected by
// the loader's buffer bit (0x4000: half at 0x2000, else at 0); whenever it answers a query or
// carries out a seek it has that byte and the following 0x2000 bytes in the page RAM, and the
// loader fetches on from there.
#pragma once
#include <vector>

#include "platform/types.h"

namespace sim {

class Fpga;
class Host;

class MassStorage {
 public:
  static constexpr u32 kPreload = 0x2000;

  MassStorage(Fpga& fpga, const Host& host);

  // MassStorageCmd of the host object.
  int Command(int cmd, u64* a, u64* b, u64* c);
  // The next bytes of the stream for the loader.
  void Fetch(u8* dst, u32 bytes);

  u64 HostPosition() const { return host_pos_; }
  u64 FetchPosition() const { return fetch_pos_; }

  // ---- faults ----
  void RefuseSeeks(bool on) { refuse_seek_ = on; }
  // Queries answer a status other than 1.
  void FailQueries(bool on) { fail_query_ = on; }

  struct Record {
    int cmd;
    u64 a, b, c;
    int answer;
  };
  const std::vector<Record>& Log() const { return log_; }
  void ClearLog() { log_.clear(); }
  u64 Seeks() const { return seeks_; }

 private:
  void Preload();

  Fpga& fpga_;
  const Host& host_;
  u64 host_pos_ = 0;
  u64 fetch_pos_ = kPreload;
  bool refuse_seek_ = false;
  bool fail_query_ = false;
  u64 seeks_ = 0;
  std::vector<Record> log_;
  std::vector<u8> scratch_;
};

}  // namespace sim
