// Script numbers against the width of the field they go into: a value that
// does not fit is refused, never cut. And the byte-order mark an editor puts
// before a script's first line.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "console/script_reader.h"

namespace gwconsole {
namespace {

struct NumberCase {
  const char* text;
  unsigned bits;
  std::optional<std::uint64_t> expected;
};

TEST(ScriptNumberOfBits, AcceptsWhatFitsAndRefusesTheRest) {
  const NumberCase cases[] = {
      {"0", 32, 0},
      {"4294967295", 32, 0xFFFFFFFFu},
      {"0xFFFFFFFF", 32, 0xFFFFFFFFu},
      {"4294967296", 32, std::nullopt},
      {"99999999999", 32, std::nullopt},
      {"0x100000000", 32, std::nullopt},
      {"-1", 32, 0xFFFFFFFFu},
      {"-2147483648", 32, 0x80000000u},
      {"-2147483649", 32, std::nullopt},
      {"-0", 32, 0},
      {"65535", 16, 0xFFFFu},
      {"65536", 16, std::nullopt},
      {"-32769", 16, std::nullopt},
      {"18446744073709551615", 64, 0xFFFFFFFFFFFFFFFFull},
      {"-9223372036854775808", 64, 0x8000000000000000ull},
      {"-9223372036854775809", 64, std::nullopt},
      {"18446744073709551616", 64, std::nullopt},
      {"12x", 32, std::nullopt},
      {"", 32, std::nullopt},
      {"1", 0, std::nullopt},
      {"1", 65, std::nullopt},
  };
  for (const NumberCase& each : cases) {
    SCOPED_TRACE(std::string(each.text) + " in " + std::to_string(each.bits) + " bits");
    EXPECT_EQ(ParseScriptNumberOfBits(each.text, each.bits), each.expected);
  }
}

TEST(ScriptReader, OnlyTheFirstLinesByteOrderMarkIsDropped) {
  const std::string bom = "\xEF\xBB\xBF";
  EXPECT_EQ(WithoutByteOrderMark(bom + "raw 3 01", 1), "raw 3 01");
  EXPECT_EQ(WithoutByteOrderMark(bom, 1), "");
  EXPECT_EQ(WithoutByteOrderMark(bom + bom + "log", 1), bom + "log");  // one mark, not every one
  EXPECT_EQ(WithoutByteOrderMark(bom + "log", 2), bom + "log");
  const std::string halfMark = bom.substr(0, 2) + "log";
  EXPECT_EQ(WithoutByteOrderMark(halfMark, 1), halfMark);
  EXPECT_EQ(WithoutByteOrderMark("log", 1), "log");
}

}  // namespace
}  // namespace gwconsole
