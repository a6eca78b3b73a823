// ReadToEnd over a stand-in read that returns the file in short pieces,
// fails, or finds the file shorter than its size said.
#include "agent/read_to_end.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace tolv_agent {
namespace {

struct PieceReader {
  std::string file;        // what is really there
  std::uint32_t piece;     // the most one read returns
  int failAt = -1;         // the read (from 0) that fails
  std::size_t at = 0;
  int reads = 0;

  bool operator()(char* out, std::uint32_t wanted, std::uint32_t& got) {
    if (reads++ == failAt) return false;
    const std::size_t n = std::min<std::size_t>({wanted, piece, file.size() - at});
    std::memcpy(out, file.data() + at, n);
    at += n;
    got = static_cast<std::uint32_t>(n);
    return true;
  }
};

TEST(ReadToEnd, GathersShortReadsAndStopsAtTheEnd) {
  const std::string file = "departments\nSales\nLab\n" + std::string(5000, 'x');
  struct Row {
    const char* name;
    std::size_t sizeSaid;
    std::uint32_t piece;
    std::string expected;
  };
  const Row rows[] = {{"one read", file.size(), 1u << 20, file},
                      {"pieces of 7 bytes", file.size(), 7, file},
                      {"one byte at a time", file.size(), 1, file},
                      {"shrank after its size was taken", file.size() + 100, 64, file},
                      {"grew: only the size taken is read", 10, 3, file.substr(0, 10)},
                      {"empty", 0, 1, ""}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PieceReader reader{file, row.piece};
    std::string bytes(row.sizeSaid, '\0');
    EXPECT_TRUE(ReadToEnd(bytes, std::ref(reader)));
    EXPECT_EQ(bytes, row.expected);
  }
}

TEST(ReadToEnd, AFailedReadFails) {
  PieceReader reader{std::string(100, 'a'), 10, 3};
  std::string bytes(100, '\0');
  EXPECT_FALSE(ReadToEnd(bytes, std::ref(reader)));
  EXPECT_EQ(reader.reads, 4);
}

}  // namespace
}  // namespace tolv_agent
