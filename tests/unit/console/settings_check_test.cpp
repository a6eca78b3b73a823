// check-settings' verdicts: what the process makes of ShowGWComms (its bytes
// read as text, whatever the type) and the agent of DirectoryFile, for the
// values an operator is likely to write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/settings_check.h"

namespace gwconsole {
namespace {

// Lays the text out as the registry stores it, UTF-16 with the low byte first: "1" becomes 31 00,
// then 00 00 for the terminator. Leaving the terminator off makes a value that the reader has to
// end by its size.
StoredValue Text(std::uint32_t type, const std::u16string& text, bool terminated = true) {
  StoredValue value;
  value.m_nType = type;
  for (char16_t c : text) {
    value.m_vData.push_back(static_cast<std::uint8_t>(c & 0xFF));
    value.m_vData.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  if (terminated) value.m_vData.insert(value.m_vData.end(), {0, 0});
  return value;
}

// Takes the bytes as they are, so a case can give a type a size it should not have, such as a
// REG_DWORD of three bytes.
StoredValue Bytes(std::uint32_t type, std::vector<std::uint8_t> bytes) {
  StoredValue value;
  value.m_nType = type;
  value.m_vData = std::move(bytes);
  return value;
}

TEST(SettingsCheck, ShowGWCommsIsJudgedAsTheProcessReadsIt) {
  const struct {
    const char* name;
    std::optional<StoredValue> value;
    // Shown and wrongType are judged apart. A REG_DWORD 0x31 is stored as 31 00 00 00, which as
    // text is "1" and a terminator, so the window is shown although the type is wrong. A REG_DWORD
    // 1 starts with the character U+0001, which is no digit. Seventy digits take 140 bytes and the
    // terminator two more, over the 128 that are read.
    bool shown;
    bool wrongType;
    const char* says;
  } cases[] = {
      {"not set", std::nullopt, false, false, "not set: the window stays hidden; REG_SZ \"1\" shows it"},
      {"REG_SZ 1", Text(kRegSz, u"1"), true, false, "reads as 1: the window is shown"},
      {"REG_SZ 0", Text(kRegSz, u"0"), false, false, "reads as 0"},
      {"REG_SZ yes", Text(kRegSz, u"yes"), false, false, "REG_SZ \"1\" shows it"},
      {"REG_SZ 12 without a terminator", Text(kRegSz, u" 12", false), true, false, "reads as 12"},
      {"REG_DWORD 1, the usual flag", Bytes(kRegDword, {1, 0, 0, 0}), false, true,
       "a REG_DWORD is not read as a number"},
      {"REG_DWORD 0", Bytes(kRegDword, {0, 0, 0, 0}), false, true, "write it as REG_SZ \"1\""},
      {"REG_DWORD 0x31, whose bytes read as the text 1", Bytes(kRegDword, {0x31, 0, 0, 0}), true, true,
       "the window is shown, but write it as REG_SZ"},
      {"REG_EXPAND_SZ 1", Text(kRegExpandSz, u"1"), true, true, "but write it as REG_SZ"},
      {"REG_SZ longer than the process reads", Text(kRegSz, std::u16string(70, u'1')), false, false,
       "longer than the 128 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ShowVerdict verdict = JudgeShowSetting(c.value);
    EXPECT_EQ(verdict.m_bShown, c.shown);
    EXPECT_EQ(verdict.m_bWrongType, c.wrongType);
    EXPECT_NE(verdict.m_sReason.find(c.says), std::string::npos) << verdict.m_sReason;
  }
}

TEST(SettingsCheck, DirectoryFileIsTakenOnlyAsTextThatIsNotEmpty) {
  const struct {
    const char* name;
    std::optional<StoredValue> value;
    // No path means the agent falls back to the file beside its DLL. An empty value must give no
    // path, not an empty one. The path of a REG_EXPAND_SZ is expected with %APPDATA% still in it;
    // only the reason speaks of expanding.
    std::optional<std::wstring> path;
    const char* says;
  } cases[] = {
      {"not set", std::nullopt, std::nullopt, "not set: the agent reads sample-directory.txt beside its DLL"},
      {"REG_SZ", Text(kRegSz, u"C:\\data\\dir.txt"), L"C:\\data\\dir.txt", "the agent reads the file it names"},
      {"REG_EXPAND_SZ", Text(kRegExpandSz, u"%APPDATA%\\dir.txt"), L"%APPDATA%\\dir.txt", "expanded"},
      {"empty", Text(kRegSz, u""), std::nullopt, "empty: the agent reads sample-directory.txt"},
      {"REG_DWORD", Bytes(kRegDword, {1, 0, 0, 0}), std::nullopt, "a REG_DWORD is ignored"},
      {"REG_MULTI_SZ", Text(kRegMultiSz, u"C:\\a.txt"), std::nullopt, "a REG_MULTI_SZ is ignored"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DirectoryVerdict verdict = JudgeDirectoryFile(c.value);
    EXPECT_EQ(verdict.m_oPath, c.path);
    EXPECT_NE(verdict.m_sReason.find(c.says), std::string::npos) << verdict.m_sReason;
  }
}

TEST(SettingsCheck, TheReportGivesTypeValueAndVerdictInBothForms) {
  SettingsFacts facts;
  facts.m_oShow = Bytes(kRegDword, {1, 0, 0, 0});
  facts.m_oDirectoryFile = Text(kRegSz, u"C:\\d \"x\".txt");
  // The path is a fact of its own beside the stored value, so both are filled in by hand and must
  // agree here.
  facts.m_sDirectoryPath = L"C:\\d \"x\".txt";
  const std::vector<std::string> text = DescribeSettings(facts, false);
  // Nine lines even though no data file was given: its part of the report is there in any case.
  ASSERT_EQ(text.size(), 9u);
  EXPECT_EQ(text[0], "ShowGWComms in HKCU\\SOFTWARE\\Brackwater Ltd\\Orlenza\\NotificationConsole\\Settings");
  EXPECT_EQ(text[1], "  stored: REG_DWORD 1");
  EXPECT_EQ(text[2].rfind("  the process: a REG_DWORD is not read as a number", 0), 0u) << text[2];
  // As stored: no quotes added, no backslash doubled.
  EXPECT_EQ(text[4], "  stored: REG_SZ C:\\d \"x\".txt");
  // The reason and the path are joined in one line, with the quotes inside the path left as they
  // are.
  EXPECT_EQ(text[5], "  the agent: the agent reads the file it names: C:\\d \"x\".txt");

  const std::vector<std::string> json = DescribeSettings(facts, true);
  ASSERT_EQ(json.size(), 3u);
  // The value is a JSON string even for a REG_DWORD, so "1" has quotes around it.
  EXPECT_EQ(json[0].rfind("{\"setting\":\"ShowGWComms\",\"key\":\"HKCU\\\\SOFTWARE\\\\Brackwater Ltd\\\\Orlenza"
                          "\\\\NotificationConsole\\\\Settings\",\"present\":true,\"type\":\"REG_DWORD\",\"value\":\"1\","
                          "\"windowShown\":false,\"wrongType\":true,",
                          0),
            0u)
      << json[0];
  // JSON's own escapes, once.
  EXPECT_NE(json[1].find("\"value\":\"C:\\\\d \\\"x\\\".txt\",\"taken\":true,\"path\":\"C:\\\\d \\\"x\\\".txt\","),
            std::string::npos)
      << json[1];

  const std::vector<std::string> none = DescribeSettings(SettingsFacts{}, true);
  // For a value that is not set, windowShown comes straight after present: type and value are left
  // out, not given as null.
  EXPECT_NE(none[0].find("\"present\":false,\"windowShown\":false"), std::string::npos) << none[0];
  EXPECT_NE(none[1].find("\"present\":false,\"taken\":false,\"path\":null"), std::string::npos) << none[1];
}

TEST(SettingsCheck, StoredValuesAreShownAsStoredTextNumbersOrHexBytes) {
  // Controls are written as <U+XXXX> so they cannot upset the output, and é comes out as its UTF-8
  // bytes C3 A9. The terminator that Text adds is not shown. The REG_DWORD bytes 01 02 00 00 are
  // 0x0201, which is 513; with three bytes there is no such number, so they are shown in hex.
  const struct {
    const char* name;
    StoredValue value;
    const char* shown;
  } cases[] = {
      {"text with quotes, backslashes, controls and a non-ASCII letter", Text(kRegSz, u"a\"\\\t\x01\x1f\u00e9"),
       "a\"\\<U+0009><U+0001><U+001F>\xc3\xa9"},
      {"a path", Text(kRegExpandSz, u"%APPDATA%\\Tolv\\dir.txt"), "%APPDATA%\\Tolv\\dir.txt"},
      {"REG_DWORD", Bytes(kRegDword, {0x01, 0x02, 0, 0}), "513"},
      {"REG_DWORD of the wrong size", Bytes(kRegDword, {0xAB, 0x0C, 0xF0}), "ab 0c f0"},
      {"REG_BINARY", Bytes(kRegBinary, {0x00, 0xFF, 0x10}), "00 ff 10"},
      {"REG_BINARY with no bytes", Bytes(kRegBinary, {}), "(no bytes)"},
  };
  // The comparison is of the whole string, so a stray terminator, added quotes or a trailing space
  // would fail it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DescribeStoredValue(c.value), c.shown);
  }
}

}  // namespace
}  // namespace gwconsole
