#include "channel/show_setting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform/host/host_wtoi.h"

namespace {

// Little-endian UTF-16 bytes of an ASCII text, with its terminator when asked
// (a REG_SZ's data size counts the terminator).
std::vector<BYTE> Utf16(const std::string& text, bool terminated = true) {
  std::vector<BYTE> bytes;
  for (char c : text) {
    bytes.push_back(static_cast<BYTE>(c));
    bytes.push_back(0);
  }
  if (terminated) bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

// The registry: a value's bytes, or a failed query.
class FakeStore final : public ShowSettingStore {
 public:
  bool QueryValue(BYTE* buffer, DWORD& size) override {
    m_nOffered = size;
    if (!m_bFound) {
      // A failed query may still have touched the buffer.
      std::memset(buffer, '1', kShowSettingBytes);
      return false;
    }
    if (!m_vValue.empty()) std::memcpy(buffer, m_vValue.data(), m_vValue.size());
    size = static_cast<DWORD>(m_vValue.size());
    return true;
  }

  bool m_bFound = true;
  std::vector<BYTE> m_vValue;
  DWORD m_nOffered = 0;
};

struct SettingCase {
  const char* label;
  std::vector<BYTE> value;
  bool shown;
};

void PrintTo(const SettingCase& c, std::ostream* os) { *os << c.label; }

class ShowSettingTest : public ::testing::TestWithParam<SettingCase> {};

TEST_P(ShowSettingTest, ReadsTheValueAsWideTextLikeWtoi) {
  FakeStore store;
  store.m_vValue = GetParam().value;
  EXPECT_EQ(ReadShowSetting(store), GetParam().shown);
  EXPECT_EQ(store.m_nOffered, kShowSettingBytes);
}

// 128 bytes, no terminator.
std::vector<BYTE> FullBufferOfZerosThenOne() { return Utf16(std::string(63, '0') + "1", false); }

INSTANTIATE_TEST_SUITE_P(
    Texts, ShowSettingTest,
    ::testing::Values(
        SettingCase{"one", Utf16("1"), true}, SettingCase{"minus_one", Utf16("-1"), true},
        SettingCase{"blank_then_two", Utf16(" 2"), true},
        SettingCase{"white_space_then_plus", Utf16("\t\r\n +7"), true},
        SettingCase{"zero", Utf16("0"), false}, SettingCase{"letters", Utf16("abc"), false},
        SettingCase{"hex_prefix", Utf16("0x1"), false},
        SettingCase{"digits_then_letters", Utf16("1abc"), true},
        SettingCase{"sign_then_blank", Utf16("- 1"), false},
        SettingCase{"two_signs", Utf16("--1"), false}, SettingCase{"empty", Utf16(""), false},
        SettingCase{"no_data", {}, false},
        // Would wrap to 0 in 32-bit arithmetic; the CRT clamps instead.
        SettingCase{"too_big", Utf16("4294967296"), true},
        SettingCase{"too_small", Utf16("-4294967296"), true},
        // A number value of 1: its bytes as text are U+0001, no digit.
        SettingCase{"dword_one", {0x01, 0x00, 0x00, 0x00}, false},
        SettingCase{"stops_at_nul", {'0', 0, 0, 0, '1', 0}, false},
        // No-break space, then the Arabic-Indic digit one.
        SettingCase{"other_scripts", {0xA0, 0x00, 0x61, 0x06, 0, 0}, true},
        SettingCase{"arabic_indic_zero", {0x60, 0x06, 0, 0}, false},
        SettingCase{"odd_byte_ignored", {'0', 0, '3'}, false},
        SettingCase{"full_buffer_no_terminator", FullBufferOfZerosThenOne(), true}),
    [](const ::testing::TestParamInfo<SettingCase>& param) { return param.param.label; });

TEST(ShowSetting, FailedQueryCountsAsZeroWhateverTheBufferHolds) {
  FakeStore store;
  store.m_bFound = false;
  EXPECT_FALSE(ReadShowSetting(store));
}

// The text may fill the buffer without a terminator: reading stops at the
// data's end, never in whatever lies behind it.
TEST(ShowSetting, ParsingStaysWithinTheReturnedData) {
  std::vector<BYTE> bytes = Utf16(std::string(64, '0'), false);
  const std::vector<BYTE> behind = Utf16("1");
  bytes.insert(bytes.end(), behind.begin(), behind.end());

  EXPECT_EQ(ParseShowSetting(bytes.data(), kShowSettingBytes), 0);
  // A size beyond the buffer is held to the buffer.
  EXPECT_EQ(ParseShowSetting(bytes.data(), 1000), 0);
}

TEST(ShowSetting, NumbersConvertAsWtoi) {
  const struct {
    const char* text;
    int number;
  } cases[] = {{"42", 42},         {"  -17x", -17},           {"+0009", 9},
               {"2147483647", 2147483647}, {"2147483648", 2147483647},
               {"-2147483648", -2147483647 - 1}, {"-99999999999", -2147483647 - 1}};
  for (const auto& c : cases) {
    const std::vector<BYTE> bytes = Utf16(c.text);
    EXPECT_EQ(ParseShowSetting(bytes.data(), static_cast<DWORD>(bytes.size())), c.number)
        << c.text;
  }
}

class FakeWindow final : public VisibleWindow {
 public:
  bool IsVisible() override { return m_bVisible; }
  void ShowNoActivate() override {
    m_vCalls.push_back("show");
    m_bVisible = true;
  }
  void Hide() override {
    m_vCalls.push_back("hide");
    m_bVisible = false;
  }
  bool m_bVisible = false;
  std::vector<std::string> m_vCalls;
};

TEST(VisibilityPoll, ChangesTheWindowOnlyWhenSettingAndStateDiffer) {
  const struct {
    bool found;
    const char* value;
    bool visible;
    std::vector<std::string> calls;
  } cases[] = {
      {true, "1", false, {"show"}}, {true, "1", true, {}},     {true, "0", true, {"hide"}},
      {true, "0", false, {}},       {false, "1", true, {"hide"}}, {false, "1", false, {}},
  };
  for (const auto& c : cases) {
    FakeStore store;
    store.m_bFound = c.found;
    store.m_vValue = Utf16(c.value);
    FakeWindow window;
    window.m_bVisible = c.visible;
    PollVisibility(store, window);
    EXPECT_EQ(window.m_vCalls, c.calls) << "found " << c.found << " value " << c.value << " visible " << c.visible;
  }
}

}  // namespace

#if defined(_WIN32)
// The host layer's _wtoi against the C runtime's own, on texts that fit the
// show setting's buffer with their terminator.
TEST(ShowSettingOnWindows, HostWtoiAgreesWithTheRuntimes) {
  const wchar_t* texts[] = {
      L"1", L"-1", L" 2", L"0", L"abc", L"0x1", L"1abc", L"\x0001", L"", L"\t\r\n +7",
      L"- 1", L"--1", L"+0009", L"  -17x", L"12 34",
      L"2147483647", L"-2147483648", L"99999999999", L"-99999999999", L"4294967297",
      // Spaces and digits beyond ASCII; signs that are not ASCII.
      L"\x0660\x0661", L"\x00a0\xff13", L"\x3000-\x0967\x0030", L"\xff0b" L"1", L"\x2212" L"1"};
  for (const wchar_t* text : texts) {
    EXPECT_EQ(TolvWtoi(text), _wtoi(text))
        << "text of " << wcslen(text) << " units starting with " << static_cast<int>(text[0]);
    // And the setting, which the process reads with the runtime's.
    const std::size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
    EXPECT_EQ(ParseShowSetting(reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(bytes)),
              TolvWtoi(text));
  }
}
#endif
