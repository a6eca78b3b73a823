// Reading a file of known size to its end through a read that may return
// less than it was asked for, as ReadFile may: one short read is not the
// whole file. Portable, so the loop is tested with any read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tolv_agent {

// `read(at, wanted, got)` reads at most `wanted` bytes to `at`, sets `got`
// and returns false on an error. Fills `bytes` (already sized to the file)
// until it is full or a read returns nothing (a file that shrank meanwhile),
// then cuts it to what was read. False on the first failed read.
template <class Read>
bool ReadToEnd(std::string& bytes, Read read) {
  std::size_t total = 0;
  while (total < bytes.size()) {
    std::uint32_t got = 0;
    const std::size_t left = bytes.size() - total;
    const std::uint32_t wanted = left < UINT32_MAX ? static_cast<std::uint32_t>(left) : UINT32_MAX;
    if (!read(bytes.data() + total, wanted, got)) return false;
    if (got == 0) break;
    total += got < wanted ? got : wanted;
  }
  bytes.resize(total);
  return true;
}

}  // namespace tolv_agent
