// Host services the schemes share.
//
//  - HostArray<T>: an array in host memory (MemAlloc) that fills itself when taken and gives
//    itself back on destruction; a refusal is the caller's error report (545 and the caller's
//    text unless the scheme reports another code).
//  - HostArrays<T>: one HostArray per socket.
//  - FailSocket / FailSocketF: an event-log line, then that DUT's failure report.
//  - ReadImage: n image bytes at a 64-bit offset, all or nothing, pair-swapped when asked.
#pragma once
#include <cstdio>

#include "bbm/ByteOrder.h"
#include "include/AlgorithmTypes.h"
#include "platform/ProgAPI.h"
#include "platform/types.h"

namespace bbm {

// count entries of T from the host, each set to fill. Never written through a null pointer: an
// allocation the host refuses holds nothing.
template <class T>
class HostArray {
 public:
  HostArray() = default;
  ~HostArray() { Release(); }
  HostArray(const HostArray&) = delete;
  HostArray& operator=(const HostArray&) = delete;

  // Takes count entries from the host (giving back what the array held). False when the host
  // refuses, count is 0 or the size does not fit 32 bits; the array then holds nothing.
  bool Allocate(FlashProgAPI* api, u32 count, T fill = T{}) {
    Release();
    if (api == nullptr || count == 0 || count > 0xFFFFFFFFu / sizeof(T)) return false;
    void* p = api->MemAlloc(static_cast<u32>(count * sizeof(T)));
    if (p == nullptr) return false;
    api_ = api;
    p_ = static_cast<T*>(p);
    count_ = count;
    Fill(fill);
    return true;
  }
  // The same; a refusal is the error report (code, line, file, what).
  void AllocateOrRaise(FlashProgAPI* api, u32 count, const char* what, const char* file, u16 line,
                       T fill = T{}, u32 code = ALG_ERR_NO_MEMORY) {
    if (!Allocate(api, count, fill)) api->ExceptionRaise(code, line, file, what);
  }
  void Release() {
    if (p_ != nullptr) api_->MemFree(p_);
    api_ = nullptr;
    p_ = nullptr;
    count_ = 0;
  }
  void Fill(T value) {
    for (u32 i = 0; i < count_; ++i) p_[i] = value;
  }

  bool Empty() const { return p_ == nullptr; }
  T* Get() const { return p_; }
  u32 Size() const { return count_; }
  T& operator[](u32 i) const { return p_[i]; }

 private:
  FlashProgAPI* api_ = nullptr;
  T* p_ = nullptr;
  u32 count_ = 0;
};

// One HostArray per socket. [d] is socket d's entries as a plain pointer (null when it has
// none); At(d) is its array.
template <class T, u32 N = 4>
class HostArrays {
 public:
  T* operator[](u32 d) const { return a_[d].Get(); }
  HostArray<T>& At(u32 d) { return a_[d]; }
  const HostArray<T>& At(u32 d) const { return a_[d]; }
  void Release() {
    for (auto& a : a_) a.Release();
  }

 private:
  HostArray<T> a_[N];
};

// Posts text to the event log, then fails DUT dut: DutFailReport(op, 1 << dut, address, data).
// True when the host answered 0 (the job is to stop).
inline bool FailSocket(FlashProgAPI* api, u32 dut, const char* text, u32 address = 0,
                       u16 data = 1, AlgorithmTypes::DEV_OP_E op = AlgorithmTypes::READ) {
  api->EvtLogPost(text);
  return api->DutFailReport(op, static_cast<u8>(1u << dut), address, data) == 0;
}

// The same with the line formatted (at most 159 characters).
template <class... Args>
bool FailSocketF(FlashProgAPI* api, u32 dut, u32 address, u16 data, const char* format,
                 Args... args) {
  char text[160];
  std::snprintf(text, sizeof text, format, args...);
  return FailSocket(api, dut, text, address, data);
}

// Copies n image bytes at offset into out, then on swap exchanges the bytes of each 16-bit pair.
// False, with the host not asked, when offset + n passes 0xFFFFFFFF; false, out unswapped, when
// the image holds fewer than n bytes there.
inline bool ReadImage(FlashProgAPI* api, u64 offset, u8* out, u32 n, bool swap = false) {
  if (offset + n > 0xFFFFFFFFu) return false;
  u8* p = out;
  if (api->ImageBufGet(static_cast<u32>(offset), &p, n) != n) return false;
  if (swap) bytes::SwapPairs(out, n);
  return true;
}

}  // namespace bbm
