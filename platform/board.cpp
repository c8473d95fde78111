#include "platform/board.h"

#include <stdexcept>

#include "platform/reg.h"

namespace platform {

void BoardInstall(Board* board) { detail::g_board = board; }

void Board::WriteWords32(hwaddr_t addr, const u8* bytes, u32 n) {
  const u32 off = addr - direct_.base;
  bool direct = n != 0 && off % 4 == 0 && off < direct_.size && (direct_.size - off) / 4 >= n &&
                (off + 4 * n <= guard_off_ || off >= guard_off_ + guard_len_ || guard_len_ == 0);
  for (u32 k = 0; direct && k < n; ++k) direct = (direct_.flags[off + 4 * k] & kDirectWrite) != 0;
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

namespace detail {
void NoBoard() { throw std::logic_error("board access without an installed board"); }
void NullRegisterAccess() { throw std::logic_error("access through a null register pointer"); }
}  // namespace detail

}  // namespace platform
