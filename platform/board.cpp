#include "platform/board.h"

#include <stdexcept>

#include "platform/reg.h"

namespace platform {
namespace {
Board* g_board = nullptr;
}

void BoardInstall(Board* board) { g_board = board; }
Board* BoardGet() { return g_board; }
Board& BoardRef() {
  if (g_board == nullptr) throw std::logic_error("board access without an installed board");
  return *g_board;
}

namespace detail {
void NullRegisterAccess() { throw std::logic_error("access through a null register pointer"); }
}  // namespace detail

}  // namespace platform
