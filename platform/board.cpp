#include "platform/board.h"

#include <stdexcept>

#include "platform/reg.h"

namespace platform {

void BoardInstall(Board* board) { detail::g_board = board ? board : &detail::g_no_board; }

void Board::WriteWords32(hwaddr_t addr, const u8* bytes, u32 n) {
  const u32 off = addr - direct_.base;
  bool direct = n != 0 && off % 4 == 0 && off < direct_.size && (direct_.size - off) / 4 >= n &&
                (off + 4 * n <= guard_off_ || off >= guard_off_ + guard_len_ || guard_len_ == 0);
  if (direct && !(off == run_off_[0] && n <= run_words_[0]) && !(off == run_off_[1] && n <= run_words_[1])) {
    // every word writable: the flag bytes sit at the word addresses, the bytes between are 0
    u32 missing = 0;
    for (u32 k = 0; k < n; ++k) {
      u32 f;
      std::memcpy(&f, direct_.flags + off + 4 * k, 4);
      missing |= ~f;
    }
    const u32 first_byte = std::endian::native == std::endian::little ? kDirectWrite : u32{kDirectWrite} << 24;
    direct = (missing & first_byte) == 0;
    if (direct) {
      run_off_[1] = run_off_[0];
      run_words_[1] = run_words_[0];
      run_off_[0] = off;
      run_words_[0] = n;
    }
  }
  if (direct) {
    std::memcpy(direct_.mem + off, bytes, 4 * static_cast<size_t>(n));  // the window holds big-endian words
    clock_ns_ += n * direct_.cost_ns;
    return;
  }
  for (u32 k = 0; k < n; ++k) {
    const u8* p = bytes + 4 * k;
    Write32(addr + 4 * k, u32{p[0]} << 24 | u32{p[1]} << 16 | u32{p[2]} << 8 | p[3]);
  }
}

namespace {
template <typename T>
void WriteEach(Board& b, hwaddr_t addr, const T* values, u32 n) {
  for (u32 i = 0; i < n; ++i) b.BusWrite16(addr, values[i]);
}
template <typename T>
u32 CompareEach(Board& b, hwaddr_t reg, hwaddr_t port, const T* values, u32 n, u16& last) {
  last = 0;
  for (u32 i = 0; i < n; ++i) {
    b.BusWrite16(reg, values[i]);
    last = b.BusRead16(port);
    if (last != 0) return i + 1;
  }
  return n;
}
}  // namespace

void Board::WritePort16(hwaddr_t addr, const u8* values, u32 n) {
  WriteEach(*this, addr, values, n);
}
void Board::WritePort16(hwaddr_t addr, const u16* values, u32 n) {
  WriteEach(*this, addr, values, n);
}
u32 Board::CompareAtPort16(hwaddr_t reg, hwaddr_t port, const u8* values, u32 n, u16& last) {
  return CompareEach(*this, reg, port, values, n, last);
}
u32 Board::CompareAtPort16(hwaddr_t reg, hwaddr_t port, const u16* values, u32 n, u16& last) {
  return CompareEach(*this, reg, port, values, n, last);
}

namespace detail {
namespace {
[[noreturn]] void Missing() { throw std::logic_error("board access without an installed board"); }
}  // namespace
u8 NoBoard::BusRead8(hwaddr_t) { Missing(); }
u16 NoBoard::BusRead16(hwaddr_t) { Missing(); }
u32 NoBoard::BusRead32(hwaddr_t) { Missing(); }
void NoBoard::BusWrite8(hwaddr_t, u8) { Missing(); }
void NoBoard::BusWrite16(hwaddr_t, u16) { Missing(); }
void NoBoard::BusWrite32(hwaddr_t, u32) { Missing(); }
u32 NoBoard::SprRead(int) { Missing(); }
u32 NoBoard::ClockUs() { Missing(); }
void NoBoard::DelayLoop(u32) { Missing(); }
u32 NoBoard::InterruptsDisable() { Missing(); }
void NoBoard::InterruptsRestore(u32) { Missing(); }

void NullRegisterAccess() { throw std::logic_error("access through a null register pointer"); }
}  // namespace detail

}  // namespace platform
