/*
 * Streams the host image using two positions: host_pos_, which commands report and set, and
 * fetch_pos_, which moves as bytes are fetched. A query or seek realigns the two through Preload.
 */
#include "sim/MassStorage.h"

#include <algorithm>
#include <cstring>

#include "include/AlgorithmTypes.h"
#include "sim/Fpga.h"
#include "sim/Host.h"

namespace sim {

MassStorage::MassStorage(Fpga& fpga, const Host& host) : fpga_(fpga), host_(host) {}

void MassStorage::Fetch(u8* dst, u32 bytes) {
  const std::vector<u8>& image = host_.Image();
  u32 n = 0;
  if (fetch_pos_ < image.size()) {
    n = static_cast<u32>(std::min<u64>(bytes, image.size() - fetch_pos_));
    std::memcpy(dst, image.data() + fetch_pos_, n);
  }
  // With 100 image bytes left and 512 asked for, 412 bytes are filled; the position still moves by
  // 512.
  std::memset(dst + n, 0xFF, bytes - n);
  fetch_pos_ += bytes;
}

void MassStorage::Preload() {
  const u32 half = (fpga_.MassStorageControl() & 0x4000) ? kPreload : 0;
  scratch_.resize(kPreload);
  fetch_pos_ = host_pos_;
  // Fetch leaves fetch_pos_ kPreload bytes past host_pos_, where the loader goes on.
  Fetch(scratch_.data(), kPreload);
  fpga_.SbRamWrite(half, scratch_.data(), kPreload);
}

int MassStorage::Command(int cmd, u64* a, u64* b, u64* c) {
  Record r{cmd, a ? *a : 0, b ? *b : 0, c ? *c : 0, 0};
  switch (cmd) {
    case MS_CMD_QUERY:
      if (a) *a = fail_query_ ? 0 : 1;
      if (b) *b = host_pos_;
      Preload();
      r.answer = 1;
      break;
    case MS_CMD_SEEK:
      // A refused seek changes no position, answers 0 and is still logged.
      if (refuse_seek_ || b == nullptr) break;
      host_pos_ = *b;
      ++seeks_;
      Preload();
      r.answer = 1;
      break;
    case MS_CMD_ADVANCE:
      // Moves only the reported position; the page RAM and fetch_pos_ stay as they are.
      if (b != nullptr) host_pos_ = *b;
      r.answer = 1;
      break;
    default:
      break;
  }
  log_.push_back(r);
  return r.answer;
}

}  // namespace sim
