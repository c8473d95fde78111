// Pointer-like access to a board register: what the product code holds where the board code
// holds a `volatile u16*` or `volatile u32*`. Every access goes to the installed board's bus.
#pragma once
#include <cstddef>

#include "platform/board.h"
#include "platform/types.h"

namespace platform {

namespace detail {
template <typename T> T BusRead(hwaddr_t a);
template <> inline u8 BusRead<u8>(hwaddr_t a) { return BoardRef().BusRead8(a); }
template <> inline u16 BusRead<u16>(hwaddr_t a) { return BoardRef().BusRead16(a); }
template <> inline u32 BusRead<u32>(hwaddr_t a) { return BoardRef().Read32(a); }
inline void BusWrite(hwaddr_t a, u8 v) { BoardRef().BusWrite8(a, v); }
inline void BusWrite(hwaddr_t a, u16 v) { BoardRef().BusWrite16(a, v); }
inline void BusWrite(hwaddr_t a, u32 v) { BoardRef().Write32(a, v); }
void NullRegisterAccess();
}  // namespace detail

// One register (the target of a dereferenced register pointer).
template <typename T>
class RegRef {
 public:
  explicit RegRef(hwaddr_t addr) : addr_(addr) {
    if (addr_ == 0) [[unlikely]] detail::NullRegisterAccess();
  }
  RegRef(const RegRef&) = default;

  operator T() const { return detail::BusRead<T>(addr_); }
  T Get() const { return detail::BusRead<T>(addr_); }
  RegRef& operator=(T v) {
    detail::BusWrite(addr_, v);
    return *this;
  }
  RegRef& operator=(const RegRef& other) { return *this = other.Get(); }
  RegRef& operator|=(T v) { return *this = static_cast<T>(Get() | v); }
  RegRef& operator&=(T v) { return *this = static_cast<T>(Get() & v); }
  RegRef& operator^=(T v) { return *this = static_cast<T>(Get() ^ v); }
  RegRef& operator+=(T v) { return *this = static_cast<T>(Get() + v); }
  RegRef& operator-=(T v) { return *this = static_cast<T>(Get() - v); }
  RegRef& operator<<=(int n) { return *this = static_cast<T>(Get() << n); }
  RegRef& operator>>=(int n) { return *this = static_cast<T>(Get() >> n); }

 private:
  hwaddr_t addr_;
};

// A register pointer: an address on the board bus, stepping by the register width.
template <typename T>
class RegPtr {
 public:
  constexpr RegPtr() = default;
  constexpr RegPtr(std::nullptr_t) {}
  constexpr explicit RegPtr(hwaddr_t addr) : addr_(addr) {}

  constexpr hwaddr_t Addr() const { return addr_; }
  constexpr explicit operator bool() const { return addr_ != 0; }

  RegRef<T> operator*() const { return RegRef<T>(addr_); }
  RegRef<T> operator[](std::ptrdiff_t i) const {
    return RegRef<T>(static_cast<hwaddr_t>(addr_ + i * static_cast<std::ptrdiff_t>(sizeof(T))));
  }
  constexpr RegPtr operator+(std::ptrdiff_t n) const {
    return RegPtr(static_cast<hwaddr_t>(addr_ + n * static_cast<std::ptrdiff_t>(sizeof(T))));
  }
  constexpr RegPtr operator-(std::ptrdiff_t n) const { return *this + (-n); }
  constexpr std::ptrdiff_t operator-(RegPtr o) const {
    return (static_cast<std::ptrdiff_t>(addr_) - static_cast<std::ptrdiff_t>(o.addr_)) /
           static_cast<std::ptrdiff_t>(sizeof(T));
  }
  RegPtr& operator+=(std::ptrdiff_t n) { return *this = *this + n; }
  RegPtr& operator-=(std::ptrdiff_t n) { return *this = *this - n; }
  RegPtr& operator++() { return *this += 1; }
  RegPtr operator++(int) {
    RegPtr old = *this;
    *this += 1;
    return old;
  }
  constexpr bool operator==(const RegPtr&) const = default;
  constexpr bool operator==(std::nullptr_t) const { return addr_ == 0; }

  // The same address seen as a register of another width (a cast of the board pointer).
  template <typename U>
  constexpr RegPtr<U> As() const { return RegPtr<U>(addr_); }

 private:
  hwaddr_t addr_ = 0;
};

// Stores n words to dst[0 .. n-1] in order, word k made of bytes[4k .. 4k + 3] with the first
// byte in bits 24-31: a copy into a memory-mapped RAM of the board.
inline void StoreWords(RegPtr<u32> dst, const u8* bytes, u32 n) {
  if (n == 0) return;
  if (!dst) detail::NullRegisterAccess();
  BoardRef().WriteWords32(dst.Addr(), bytes, n);
}

// n writes of values[0 .. n-1] to one 16-bit register (a data port).
template <typename T>
void WritePort(RegPtr<u16> port, const T* values, u32 n) {
  if (n == 0) return;
  if (!port) detail::NullRegisterAccess();
  BoardRef().WritePort16(port.Addr(), values, n);
}

// For each of values[0 .. n-1] in turn: write it to reg, then read port; stops after the first
// read that is not 0. Returns the reads made; last holds the value of the last one (0 when n
// is 0).
template <typename T>
u32 CompareAtPort(RegPtr<u16> reg, RegPtr<u16> port, const T* values, u32 n, u16& last) {
  last = 0;
  if (n == 0) return 0;
  if (!reg || !port) detail::NullRegisterAccess();
  return BoardRef().CompareAtPort16(reg.Addr(), port.Addr(), values, n, last);
}

// Reads reg until (value & mask) is 0, at most polls times; returns value & mask of the last
// read (0 when polls is 0).
inline u32 PollWhileSet(RegPtr<u32> reg, u32 mask, u32 polls) {
  if (polls == 0) return 0;
  if (!reg) detail::NullRegisterAccess();
  return BoardRef().Poll32(reg.Addr(), mask, polls);
}

}  // namespace platform

using vreg8_p = platform::RegPtr<u8>;
using vreg16_p = platform::RegPtr<u16>;
using vreg32_p = platform::RegPtr<u32>;
