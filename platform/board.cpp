#include "platform/board.h"

#include <stdexcept>

#include "platform/reg.h"

namespace platform {

void BoardInstall(Board* board) { detail::g_board = board; }

namespace detail {
void NoBoard() { throw std::logic_error("board access without an installed board"); }
void NullRegisterAccess() { throw std::logic_error("access through a null register pointer"); }
}  // namespace detail

}  // namespace platform
