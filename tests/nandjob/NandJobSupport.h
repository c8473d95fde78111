// Files of a nandjob run as the tests read them back.
#pragma once
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/types.h"

namespace nandjobtest {

// The whole file's bytes (empty when it cannot be read).
inline std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// n bytes of s from at.
inline std::vector<u8> Bytes(const std::string& s, size_t at, size_t n) {
  return std::vector<u8>(s.begin() + static_cast<std::ptrdiff_t>(at),
                         s.begin() + static_cast<std::ptrdiff_t>(at + n));
}

}  // namespace nandjobtest
