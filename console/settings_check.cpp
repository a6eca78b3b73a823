/*
 * Turns the gathered facts about two stored settings and the agent's data file into verdicts, a
 * report and an exit code. Each setting has a judge that follows the rules of the program reading
 * it: ShowGWComms is judged by its bytes whatever its type, DirectoryFile by its type first.
 * DescribeSettings combines both judges with JudgeDataFile and prints the same verdicts as JSON
 * objects or as plain lines. The judges keep no state, so they can be called separately and in any
 * order.
 */
#include "console/settings_check.h"

#include "channel/show_setting.h"
#include "console/agent_results.h"
#include "console/exit_codes.h"
#include "console/json_text.h"

namespace gwconsole {

// The header's extern declarations give these constants external linkage; without them a const at
// namespace scope would be private to its source file. DescribeSettings spells the two value names
// out in its own literals, so a renamed value has to be changed there too.
const wchar_t kShowSettingKey[] = L"HKCU\\SOFTWARE\\Brackwater Ltd\\Orlenza\\NotificationConsole\\Settings";
const wchar_t kShowSettingValue[] = L"ShowGWComms";
const wchar_t kAgentSettingKey[] = L"HKCU\\SOFTWARE\\Tolv\\GatewayAgent";
const wchar_t kDirectoryFileValue[] = L"DirectoryFile";

namespace {

// Little-endian UTF-16 up to the first NUL or the end of the data.
std::wstring TextOf(const std::vector<std::uint8_t>& data) {
  std::wstring text;
  // Testing i + 1 drops an odd last byte and copes with empty data. The bytes 31 00 00 00 give
  // "1": the second pair is the NUL that ends the text.
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    const auto unit = static_cast<wchar_t>(data[i] | data[i + 1] << 8);
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

// Reads at most `bytes` bytes, fewer if the data is shorter. Each byte is widened before the
// shift, because shifting an int by 32 or more is undefined.
std::uint64_t LittleEndian(const std::vector<std::uint8_t>& data, std::size_t bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < bytes && i < data.size(); ++i) value |= std::uint64_t{data[i]} << (8 * i);
  return value;
}

// Two lower-case digits per byte with blanks between, such as "01 00 ff". Empty data gets a phrase
// of its own, so that the report does not show a type with nothing after it.
std::string HexBytes(const std::vector<std::uint8_t>& data) {
  std::string text;
  for (std::uint8_t byte : data) {
    static constexpr char kHex[] = "0123456789abcdef";
    if (!text.empty()) text.push_back(' ');
    text.push_back(kHex[byte >> 4]);
    text.push_back(kHex[byte & 0xFu]);
  }
  return text.empty() ? "(no bytes)" : text;
}

bool IsStringType(std::uint32_t type) { return type == kRegSz || type == kRegExpandSz; }

// The text as stored: no quotes, no escapes, only the characters that would
// break the line shown by their number.
std::string AsStored(const std::wstring& text) {
  std::wstring shown;
  for (wchar_t c : text) {
    if (c >= 0x20 && c != 0x7F) {
      shown.push_back(c);
      continue;
    }
    // Only C0 controls and DEL come here: four digits hold them.
    static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
    shown += L"<U+";
    // Takes the four hex digits from the highest down: a tab, 9, gives 0, 0, 0, 9 and so <U+0009>.
    for (int shift = 12; shift >= 0; shift -= 4)
      shown.push_back(kDigits[(static_cast<unsigned>(c) >> shift) & 0xFu]);
    shown += L'>';
  }
  return Utf8OfWide(shown);
}

}  // namespace

// A number without a name here is still reported, for example as "type 8".
std::string RegistryTypeName(std::uint32_t type) {
  switch (type) {
    case kRegNone: return "REG_NONE";
    case kRegSz: return "REG_SZ";
    case kRegExpandSz: return "REG_EXPAND_SZ";
    case kRegBinary: return "REG_BINARY";
    case kRegDword: return "REG_DWORD";
    case kRegDwordBigEndian: return "REG_DWORD_BIG_ENDIAN";
    case kRegLink: return "REG_LINK";
    case kRegMultiSz: return "REG_MULTI_SZ";
    case kRegQword: return "REG_QWORD";
    default: return "type " + std::to_string(type);
  }
}

// A number is shown only when the data has exactly the size of its type. A REG_DWORD of three
// bytes falls through to hex, which shows what is really stored; so do the types not named here,
// REG_MULTI_SZ among them.
std::string DescribeStoredValue(const StoredValue& value) {
  if (IsStringType(value.m_nType)) return AsStored(TextOf(value.m_vData));
  if (value.m_nType == kRegDword && value.m_vData.size() == 4) return std::to_string(LittleEndian(value.m_vData, 4));
  if (value.m_nType == kRegQword && value.m_vData.size() == 8) return std::to_string(LittleEndian(value.m_vData, 8));
  return HexBytes(value.m_vData);
}

// Gives the verdict for one stored value; nullopt means that there is none. The checks run from
// absent to too long to parsed, and each early return leaves m_bShown at its default, false.
ShowVerdict JudgeShowSetting(const std::optional<StoredValue>& value) {
  ShowVerdict verdict;
  if (!value) {
    verdict.m_sReason = "not set: the window stays hidden; REG_SZ \"1\" shows it";
    return verdict;
  }
  // Set before the length check, so that a value that is too long still reports its wrong type.
  // REG_EXPAND_SZ counts as wrong here, although DirectoryFile may have it.
  verdict.m_bWrongType = value->m_nType != kRegSz;
  // The process's own read: its buffer of 128 bytes, the bytes as text.
  if (value->m_vData.size() > kShowSettingBytes) {
    verdict.m_sReason = "longer than the " + std::to_string(kShowSettingBytes) +
                        " bytes the process reads: the window stays hidden; REG_SZ \"1\" shows it";
    return verdict;
  }
  // Any number other than 0 shows the window, so the reason quotes the number that was read.
  const int number = ParseShowSetting(value->m_vData.data(), static_cast<DWORD>(value->m_vData.size()));
  verdict.m_bShown = number != 0;
  const std::string type = RegistryTypeName(value->m_nType);
  if (!verdict.m_bWrongType) {
    verdict.m_sReason = verdict.m_bShown ? "reads as " + std::to_string(number) + ": the window is shown"
                                         : "reads as 0: the window stays hidden; REG_SZ \"1\" shows it";
    return verdict;
  }
  // The process reads the bytes of any type as UTF-16 text.
  if (verdict.m_bShown) {
    verdict.m_sReason = "a " + type + " whose bytes happen to read as the text of " + std::to_string(number) +
                        ": the window is shown, but write it as REG_SZ \"1\"";
  } else {
    verdict.m_sReason = "a " + type + " is not read as a number: the process reads the value's bytes as text, "
                        "so the window stays hidden; write it as REG_SZ \"1\" to show it";
  }
  return verdict;
}

// The agent's conditions in turn: present, of a string type, not empty. Only a value that meets
// all three sets m_oPath, and DescribeSettings takes a set m_oPath to mean that the agent uses the
// value.
DirectoryVerdict JudgeDirectoryFile(const std::optional<StoredValue>& value) {
  DirectoryVerdict verdict;
  const std::string fallback = "the agent reads sample-directory.txt beside its DLL";
  if (!value) {
    verdict.m_sReason = "not set: " + fallback;
    return verdict;
  }
  if (!IsStringType(value->m_nType)) {
    verdict.m_sReason = "a " + RegistryTypeName(value->m_nType) + " is ignored: " + fallback +
                        "; write it as REG_SZ (or REG_EXPAND_SZ with %variables%)";
    return verdict;
  }
  const std::wstring path = TextOf(value->m_vData);
  // Data that starts with a NUL counts as empty too, since TextOf stops there.
  if (path.empty()) {
    verdict.m_sReason = "empty: " + fallback;
    return verdict;
  }
  // This is the text as stored. The expanded path is a separate fact, m_sDirectoryPath, and is the
  // one the report prints.
  verdict.m_oPath = path;
  verdict.m_sReason = value->m_nType == kRegExpandSz ? "the agent reads the file it names, %variables% expanded"
                                                     : "the agent reads the file it names";
  return verdict;
}

// JSON gives three objects, one for each setting and one for the data file; the readable form
// gives nine lines, three for each. A new fact has to be added to both branches.
std::vector<std::string> DescribeSettings(const SettingsFacts& facts, bool json) {
  std::vector<std::string> lines;
  const ShowVerdict show = JudgeShowSetting(facts.m_oShow);
  const DirectoryVerdict directory = JudgeDirectoryFile(facts.m_oDirectoryFile);
  const bool fileKnown = directory.m_oPath.has_value();
  const std::string path = Utf8OfWide(facts.m_sDirectoryPath);
  const DataFileVerdict data = JudgeDataFile(facts.m_dataFile);
  if (json) {
    // Returns members without braces, to be spliced into the object around them. An absent value
    // gives only "present":false, so a reader of the report must not expect "type" or "value"
    // then.
    const auto stored = [](const std::optional<StoredValue>& value) {
      if (!value) return std::string("\"present\":false");
      return "\"present\":true,\"type\":" + JsonString(RegistryTypeName(value->m_nType)) +
             ",\"value\":" + JsonString(DescribeStoredValue(*value));
    };
    lines.push_back("{\"setting\":\"ShowGWComms\",\"key\":" + JsonString(Utf8OfWide(kShowSettingKey)) + "," +
                    stored(facts.m_oShow) + ",\"windowShown\":" + (show.m_bShown ? "true" : "false") +
                    ",\"wrongType\":" + (show.m_bWrongType ? "true" : "false") +
                    ",\"verdict\":" + JsonString(show.m_sReason) + "}");
    lines.push_back("{\"setting\":\"DirectoryFile\",\"key\":" + JsonString(Utf8OfWide(kAgentSettingKey)) + "," +
                    stored(facts.m_oDirectoryFile) + ",\"taken\":" + (fileKnown ? "true" : "false") +
                    ",\"path\":" + (fileKnown ? JsonString(path) : std::string("null")) +
                    ",\"verdict\":" + JsonString(directory.m_sReason) + "}");
    const DataFileFacts& file = facts.m_dataFile;
    // "problem", "line" and "hresult" are always present and are null when they do not apply. The
    // line number needs both the problem "malformed" and a number above 0, so the comparison here
    // has to match the word JudgeDataFile uses. "hresult" is filled only when queries fail.
    lines.push_back("{\"dataFile\":" + JsonString(Utf8OfWide(file.m_sPath)) +
                    ",\"from\":" + JsonString(DescribeDataFileOrigin(file)) +
                    ",\"queriesWork\":" + (data.m_bQueriesWork ? "true" : "false") + ",\"problem\":" +
                    (data.m_sProblem.empty() ? std::string("null") : JsonString(data.m_sProblem)) + ",\"line\":" +
                    (data.m_sProblem == "malformed" && file.m_nErrorLine > 0 ? std::to_string(file.m_nErrorLine)
                                                                             : std::string("null")) +
                    ",\"hresult\":" +
                    (data.m_bQueriesWork ? std::string("null") : JsonString(HresultText(data.m_nQueryResult))) +
                    ",\"verdict\":" + JsonString(data.m_sText) + "}");
    return lines;
  }
  const auto storedLine = [](const std::optional<StoredValue>& value) {
    return value ? "  stored: " + RegistryTypeName(value->m_nType) + " " + DescribeStoredValue(*value)
                 : std::string("  stored: nothing");
  };
  lines.push_back("ShowGWComms in " + Utf8OfWide(kShowSettingKey));
  lines.push_back(storedLine(facts.m_oShow));
  lines.push_back("  the process: " + show.m_sReason);
  lines.push_back("DirectoryFile in " + Utf8OfWide(kAgentSettingKey));
  lines.push_back(storedLine(facts.m_oDirectoryFile));
  // The path is added only when the agent takes the value; otherwise the reason already names the
  // fallback file.
  lines.push_back("  the agent: " + directory.m_sReason + (fileKnown ? ": " + path : std::string()));
  lines.push_back("The agent's data file " + Utf8OfWide(facts.m_dataFile.m_sPath));
  lines.push_back("  " + DescribeDataFileOrigin(facts.m_dataFile));
  lines.push_back("  " + data.m_sText);
  return lines;
}

// Only the data file counts: a hidden window or a value of the wrong type appears in the report
// but leaves the exit code at kExitOk.
int SettingsCheckExitCode(const SettingsFacts& facts) {
  return JudgeDataFile(facts.m_dataFile).m_bQueriesWork ? kExitOk : kExitAgentQueriesFail;
}

}  // namespace gwconsole
