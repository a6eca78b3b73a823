#include "channel/server_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/wide_text.h"

namespace {

ServerNames Sentinel() {
  ServerNames names;
  std::memset(&names, 0xAB, sizeof names);
  return names;
}

TEST(ServerNames, MissingEmptyOrTooLongNamesAreRefusedAndLeaveNamesAlone) {
  const WideString longest(kMaxServerNameLength + 1, static_cast<WCHAR>('s'));
  const WideString beyondServerName(200, static_cast<WCHAR>('s'));
  const WCHAR* refused[] = {nullptr, TOLV_W(""), longest.c_str(), beyondServerName.c_str()};
  for (const WCHAR* commandLine : refused) {
    ServerNames names = Sentinel();
    const ServerNames before = names;
    EXPECT_FALSE(DeriveServerNames(commandLine, names)) << lstrlenW(commandLine);
    EXPECT_EQ(std::memcmp(&names, &before, sizeof names), 0) << lstrlenW(commandLine);
  }
}

// The command line is the name as it stands: blanks, quotes and format
// characters included.
TEST(ServerNames, NameIsTakenUnchangedIntoEveryName) {
  const struct {
    const char* commandLine;
  } cases[] = {{"GW1"}, {" \"gate way\" "}, {"50%s%d%%"}, {"x"}};
  for (const auto& c : cases) {
    const WideString commandLine = Widen(c.commandLine);
    ServerNames names = Sentinel();
    ASSERT_TRUE(DeriveServerNames(commandLine.c_str(), names)) << c.commandLine;
    EXPECT_EQ(Printable(names.m_szServer), c.commandLine);
    EXPECT_EQ(Printable(names.m_szClass), std::string("TOLVGWCOMMS:") + c.commandLine);
    EXPECT_EQ(Printable(names.m_szTitle), std::string("Tolv Gateway Comms - ") + c.commandLine);
    WCHAR mutexName[kMutexNameChars];
    FormatCloseMutexName(names.m_szServer, mutexName);
    EXPECT_EQ(Printable(mutexName), Printable(Widen(std::string("Local\\CLOSE:") + c.commandLine)));
  }
}

// 87 characters fill the class name exactly; only the display title is cut.
TEST(ServerNames, LongestNameFillsTheClassNameAndCutsOnlyTheTitle) {
  const std::string name(kMaxServerNameLength, 'q');
  const WideString commandLine = Widen(name);
  ServerNames names = Sentinel();
  ASSERT_TRUE(DeriveServerNames(commandLine.c_str(), names));
  EXPECT_EQ(Printable(names.m_szClass), "TOLVGWCOMMS:" + name);
  EXPECT_EQ(lstrlenW(names.m_szClass), kClassNameChars - 1);
  EXPECT_EQ(Printable(names.m_szTitle), "Tolv Gateway Comms - " + name.substr(0, 78));
  EXPECT_EQ(Printable(names.m_szServer), name);
  WCHAR mutexName[kMutexNameChars];
  FormatCloseMutexName(names.m_szServer, mutexName);
  EXPECT_EQ(Printable(mutexName), Printable(Widen("Local\\CLOSE:" + name)));
}

}  // namespace
