#include "console/console_script.h"

#include <cstdio>
#include <map>
#include <utility>

#include "console/gw_commands.h"
#include "console/wire_codec.h"

namespace gwconsole {

namespace {

std::string Hex32(std::uint64_t value) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(value));
  return buffer;
}

std::string Quoted(const std::wstring& text) { return JsonString(ToUtf8(text)); }

std::string CommandName(std::int32_t number) {
  switch (number) {
    case 0: return "eGWBrowseDepartments";
    case 1: return "eGWBrowsePCs";
    case 2: return "eGWGetIPRanges";
    case 5: return "message recipients";
    default: return "no handler";
  }
}

// The decoded fields as "key":value pairs (JSON) or key=value words.
struct Fields {
  bool json;
  std::string text;
  void Add(const char* key, const std::string& jsonValue) {
    if (!text.empty()) text += json ? "," : " ";
    text += json ? JsonString(key) + ":" + jsonValue : std::string(key) + "=" + jsonValue;
  }
};

std::string DecodeFields(const ConsoleReply& reply, bool json) {
  Fields fields{json, {}};
  if (!reply.m_nAnswers) {
    fields.Add("kind", JsonString("unattributed"));
    return fields.text;
  }
  const std::int32_t command = *reply.m_nAnswers;
  const bool browse = command == 0 || command == 1;
  const bool ranges = command == 2;
  if (reply.m_vPayload.empty()) {
    fields.Add("kind", JsonString(reply.m_nCode == kFailureCode ? "failure" : "empty"));
    return fields.text;
  }
  if (browse) {
    const auto decoded = DecodeBrowseReply(reply.m_vPayload);
    if (!decoded) {
      fields.Add("kind", JsonString("malformed browse reply"));
      return fields.text;
    }
    fields.Add("kind", JsonString(decoded->m_bHasResult ? "browse result" : "browse failure"));
    fields.Add("text1", Quoted(decoded->m_sText1));
    fields.Add("value", std::to_string(decoded->m_nValue));
    fields.Add("objData", std::to_string(decoded->m_nObjData));
    if (decoded->m_bHasResult) {
      fields.Add("result", Quoted(decoded->m_sResult));
      fields.Add("partial", Quoted(decoded->m_sPartialName));
    }
    return fields.text;
  }
  if (ranges) {
    const auto decoded = DecodeIPRangesReply(reply.m_vPayload);
    if (!decoded) {
      fields.Add("kind", JsonString("malformed ip range reply"));
      return fields.text;
    }
    fields.Add("kind", JsonString("ip ranges"));
    fields.Add("text1", Quoted(decoded->m_sText1));
    fields.Add("value", std::to_string(decoded->m_nValue));
    fields.Add("echo", std::to_string(decoded->m_nEcho));
    fields.Add("text5", Quoted(decoded->m_sText5));
    if (!decoded->m_bRowsWellFormed) {
      fields.Add("rangeList", Quoted(decoded->m_sRangeList));
      fields.Add("rows", JsonString("malformed"));
      return fields.text;
    }
    std::string rows = json ? "[" : "";
    for (std::size_t i = 0; i < decoded->m_vRanges.size(); ++i) {
      const IPRange& range = decoded->m_vRanges[i];
      if (json) {
        rows += std::string(i ? "," : "") + "[" + Quoted(range.m_sFrom) + "," + Quoted(range.m_sTo) + "," +
                Quoted(range.m_sName) + "," + std::to_string(range.m_nNumber) + "]";
      } else {
        rows += std::string(i ? ";" : "") + ToUtf8(range.m_sFrom) + "|" + ToUtf8(range.m_sTo) + "|" +
                ToUtf8(range.m_sName) + "|" + std::to_string(range.m_nNumber);
      }
    }
    if (json) rows += "]";
    fields.Add("ranges", json ? rows : JsonString(rows));
    return fields.text;
  }
  fields.Add("kind", JsonString("unexpected payload"));
  return fields.text;
}

bool IsScriptCommand(const std::string& verb) {
  for (const ScriptCommand& command : ScriptCommands()) {
    if (verb == command.m_sVerb) return true;
  }
  return false;
}

}  // namespace

const std::vector<ScriptCommand>& ScriptCommands() {
  static const std::vector<ScriptCommand> commands = {
      // Fields: text1..text4 value code objdata flags partial.
      {"browse-departments", "[KEY=VALUE...]", "command 0: browse departments; the reply decoded"},
      {"browse-pcs", "[KEY=VALUE...]", "command 1: browse PCs; the reply decoded"},
      // Fields: text1..text4 value code echo flags text5.
      {"ip-ranges", "[KEY=VALUE...]", "command 2: the IP ranges; the rows decoded"},
      // Fields: text1..text4 number text5.
      {"recipients", "[KEY=VALUE...]", "command 5: message recipients (a success sends no reply)"},
      {"raw", "NUMBER [HEX]", "any command number with these payload bytes"},
      {"empty", "NUMBER", "a command with cbData 0 (no payload; the process drops it)"},
      {"burst", "N NUMBER [HEX]", "the same command N times, as fast as the sends return"},
      {"wait-replies", "N [MS]", "wait until N more replies have come since the previous wait-replies"},
      {"pump", "MS", "handle messages for MS milliseconds"},
      {"log", "", "print the process's log lines"},
      {"visible", "", "print whether the process's window is shown"},
      {"release", "", "release the close mutex (the process then ends)"},
      {"abandon", "", "end the close mutex's owner thread holding it"},
      {"menu-exit", "", "post File, Exit (WM_COMMAND 105) to the process's window"},
      {"menu", "ID", "post WM_COMMAND ID to the process's window"},
      {"wait-exit", "[MS]", "wait for the process to end and print its exit code"},
      {"quit", "", "end the script (gwconsole then lets go of the process)"},
  };
  return commands;
}

std::string ToUtf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int needed = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string out(static_cast<std::size_t>(needed), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), needed, nullptr, nullptr);
  return out;
}

std::wstring FromUtf8(const std::string& text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int needed = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  if (needed <= 0) return {};
  std::wstring out(static_cast<std::size_t>(needed), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), length, out.data(), needed);
  return out;
}

std::string JsonString(const std::string& utf8) {
  std::string out = "\"";
  for (unsigned char c : utf8) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
          out += buffer;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  return out + "\"";
}

std::string DescribeReply(std::size_t index, const ConsoleReply& reply, HWND processWindow) {
  std::string line = "reply " + std::to_string(index) + ": code=" + std::to_string(reply.m_nCode) +
                     " from=" + Hex32(reinterpret_cast<std::uintptr_t>(reply.m_hFrom)) +
                     (reply.m_hFrom == processWindow ? " (process window)" : " (not the process window)") +
                     " cbData=" + std::to_string(reply.m_nSize) + (reply.m_bNullData ? " lpData=null" : "");
  if (reply.m_nAnswers) {
    line += " answers=" + std::to_string(*reply.m_nAnswers) + " (" + CommandName(*reply.m_nAnswers) + ")";
  }
  line += " payload=" + ToHex(reply.m_vPayload);
  line += "\n  " + DecodeFields(reply, false);
  return line;
}

std::string ReplyToJson(std::size_t index, const ConsoleReply& reply, HWND processWindow) {
  std::string json = "{\"reply\":" + std::to_string(index) + ",\"code\":" + std::to_string(reply.m_nCode) +
                     ",\"from\":" + JsonString(Hex32(reinterpret_cast<std::uintptr_t>(reply.m_hFrom))) +
                     ",\"fromProcessWindow\":" + (reply.m_hFrom == processWindow ? "true" : "false") +
                     ",\"cbData\":" + std::to_string(reply.m_nSize) +
                     ",\"lpDataNull\":" + (reply.m_bNullData ? "true" : "false") +
                     ",\"payload\":" + JsonString(ToHex(reply.m_vPayload)) + ",\"answers\":" +
                     (reply.m_nAnswers ? std::to_string(*reply.m_nAnswers) : std::string("null")) +
                     ",\"decoded\":{" + DecodeFields(reply, true) + "}}";
  return json;
}

ConsoleScript::ConsoleScript(GatewayConsole& console, Output output, bool json, DWORD defaultTimeoutMs)
    : m_console(console), m_output(std::move(output)), m_bJson(json), m_nDefaultTimeoutMs(defaultTimeoutMs) {}

bool ConsoleScript::Fail(const std::string& message) {
  m_output(m_bJson ? "{\"error\":" + JsonString(message) + "}" : "error: " + message);
  m_nStatus = 1;
  return true;
}

void ConsoleScript::PrintNewReplies() {
  const auto& replies = m_console.Replies();
  for (; m_nPrinted < replies.size(); ++m_nPrinted) {
    const ConsoleReply& reply = replies[m_nPrinted];
    m_output(m_bJson ? ReplyToJson(m_nPrinted + 1, reply, m_console.ProcessWindow())
                     : DescribeReply(m_nPrinted + 1, reply, m_console.ProcessWindow()));
  }
}

bool ConsoleScript::SendAndReport(std::uint32_t number, const std::vector<std::uint8_t>& payload) {
  const LRESULT result = m_console.SendCommand(number, payload);
  if (!m_bJson) {
    m_output("sent command " + std::to_string(number) + " cbData=" + std::to_string(payload.size()) +
             " payload=" + ToHex(payload) + " result=" + std::to_string(result));
  } else {
    m_output("{\"sent\":" + std::to_string(number) + ",\"cbData\":" + std::to_string(payload.size()) +
             ",\"payload\":" + JsonString(ToHex(payload)) + ",\"result\":" + std::to_string(result) + "}");
  }
  PrintNewReplies();
  return true;
}

bool ConsoleScript::Execute(const std::string& rawLine) {
  std::string line = rawLine;
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  const auto split = SplitScriptLine(line);
  if (!split) return Fail("unclosed quote: " + line);
  const std::vector<std::string>& words = *split;
  if (words.empty() || words[0][0] == '#') return true;
  const std::string& verb = words[0];
  if (!IsScriptCommand(verb)) return Fail("unknown command: " + verb);

  // key=value arguments of the gateway commands.
  std::map<std::string, std::string> args;
  const auto parseArgs = [&](std::initializer_list<const char*> known) {
    for (std::size_t i = 1; i < words.size(); ++i) {
      const std::size_t equals = words[i].find('=');
      if (equals == std::string::npos) { Fail("expected key=value: " + words[i]); return false; }
      const std::string key = words[i].substr(0, equals);
      bool ok = false;
      for (const char* each : known) ok = ok || key == each;
      if (!ok) { Fail("unknown field for " + verb + ": " + key); return false; }
      args[key] = words[i].substr(equals + 1);
    }
    return true;
  };
  bool numbersOk = true;
  const auto text = [&](const char* key) { return args.count(key) ? FromUtf8(args[key]) : std::wstring(); };
  const auto number = [&](const char* key) -> std::uint64_t {
    if (!args.count(key)) return 0;
    const auto value = ParseScriptNumber(args[key]);
    if (!value) {
      numbersOk = false;
      return 0;
    }
    return *value;
  };
  const auto u32 = [&](const char* key) { return static_cast<std::uint32_t>(number(key)); };
  // The fields the requests have in common, under the same keys.
  const auto readTexts = [&](auto& request) {
    request.m_sText1 = text("text1");
    request.m_sText2 = text("text2");
    request.m_sText3 = text("text3");
    request.m_sText4 = text("text4");
  };
  const auto readEchoing = [&](auto& request) {
    readTexts(request);
    request.m_nValue = number("value");
    request.m_nReplyCode = u32("code");
    request.m_nFlags = u32("flags");
  };

  if (verb == "browse-departments" || verb == "browse-pcs") {
    if (!parseArgs({"text1", "text2", "text3", "text4", "value", "code", "objdata", "flags", "partial"})) return true;
    BrowseRequest request;
    readEchoing(request);
    request.m_nObjData = u32("objdata");
    request.m_sPartialName = text("partial");
    if (!numbersOk) return Fail("bad number in: " + line);
    return SendAndReport(verb == "browse-pcs" ? kBrowsePCs : kBrowseDepartments, BuildBrowseRequest(request));
  }
  if (verb == "ip-ranges") {
    if (!parseArgs({"text1", "text2", "text3", "text4", "value", "code", "echo", "flags", "text5"})) return true;
    IPRangesRequest request;
    readEchoing(request);
    request.m_nEcho = u32("echo");
    request.m_sText5 = text("text5");
    if (!numbersOk) return Fail("bad number in: " + line);
    return SendAndReport(kGetIPRanges, BuildIPRangesRequest(request));
  }
  if (verb == "recipients") {
    if (!parseArgs({"text1", "text2", "text3", "text4", "number", "text5"})) return true;
    RecipientsRequest request;
    readTexts(request);
    request.m_nNumber = u32("number");
    request.m_sText5 = text("text5");
    if (!numbersOk) return Fail("bad number in: " + line);
    return SendAndReport(kMessageRecipients, BuildRecipientsRequest(request));
  }

  // Positional arguments from here on.
  std::vector<std::uint64_t> numbers;
  const auto positional = [&](std::size_t count, bool hexLast) {
    const std::size_t wanted = count + (hexLast ? 1 : 0);
    if (words.size() - 1 != wanted && !(hexLast && words.size() - 1 == count)) {
      { Fail("wrong number of arguments: " + line); return false; }
    }
    for (std::size_t i = 1; i <= count; ++i) {
      const auto value = ParseScriptNumber(words[i]);
      if (!value) { Fail("bad number: " + words[i]); return false; }
      numbers.push_back(*value);
    }
    return true;
  };
  std::vector<std::uint8_t> bytes;
  const auto hexArgument = [&](std::size_t index) {
    if (index >= words.size()) return true;  // no bytes
    if (!FromHex(words[index], bytes)) { Fail("bad hex bytes: " + words[index]); return false; }
    return true;
  };

  if (verb == "raw") {
    if (!positional(1, true) || !hexArgument(2)) return true;
    return SendAndReport(static_cast<std::uint32_t>(numbers[0]), bytes);
  }
  if (verb == "empty") {
    if (!positional(1, false)) return true;
    return SendAndReport(static_cast<std::uint32_t>(numbers[0]), {});
  }
  if (verb == "burst") {
    if (!positional(2, true) || !hexArgument(3)) return true;
    std::uint64_t accepted = 0;
    for (std::uint64_t i = 0; i < numbers[0]; ++i) {
      if (m_console.SendCommand(static_cast<std::uint32_t>(numbers[1]), bytes) == 1) ++accepted;
    }
    m_output(m_bJson ? "{\"burst\":" + std::to_string(numbers[0]) + ",\"accepted\":" + std::to_string(accepted) + "}"
                     : "burst of " + std::to_string(numbers[0]) + " sent, " + std::to_string(accepted) +
                           " accepted");
    PrintNewReplies();
    return true;
  }
  if (verb == "wait-replies") {
    if (!positional(words.size() > 2 ? 2 : 1, false)) return true;
    const DWORD timeout = numbers.size() > 1 ? static_cast<DWORD>(numbers[1]) : m_nDefaultTimeoutMs;
    const std::size_t wanted = m_nWaited + static_cast<std::size_t>(numbers[0]);
    const bool reached = m_console.WaitForReplies(wanted, timeout);
    PrintNewReplies();
    const std::size_t got = m_console.Replies().size() - m_nWaited;
    m_nWaited = reached ? wanted : m_console.Replies().size();
    if (!reached) return Fail("wait-replies: " + std::to_string(got) + " of " + std::to_string(numbers[0]));
    return true;
  }
  if (verb == "pump") {
    if (!positional(1, false)) return true;
    m_console.PumpFor(static_cast<DWORD>(numbers[0]));
    PrintNewReplies();
    return true;
  }
  if (verb == "log") {
    const auto lines = m_console.ReadLog();
    if (!lines) {
      return Fail(m_console.WindowLied() ? "log: the process's list box lied: " + *m_console.Lie()
                                         : "log: the process's list box could not be read");
    }
    for (const auto& each : *lines) {
      m_output(m_bJson ? "{\"log\":" + JsonString(ToUtf8(each)) + "}" : "log: " + ToUtf8(each));
    }
    return true;
  }
  if (verb == "visible") {
    const bool shown = m_console.IsWindowShown();
    m_output(m_bJson ? std::string("{\"visible\":") + (shown ? "true" : "false") + "}"
                     : std::string("visible: ") + (shown ? "yes" : "no"));
    return true;
  }
  if (verb == "release" || verb == "abandon") {
    const bool done = verb == "release" ? m_console.ReleaseCloseMutex() : m_console.AbandonCloseMutex();
    if (!done) return Fail(verb + ": the close mutex is not held");
    m_output(m_bJson ? "{\"mutex\":" + JsonString(verb == "release" ? "released" : "abandoned") + "}"
                     : "close mutex " + std::string(verb == "release" ? "released" : "abandoned"));
    return true;
  }
  if (verb == "menu-exit" || verb == "menu") {
    WORD id = 105;
    if (verb == "menu") {
      if (!positional(1, false)) return true;
      id = static_cast<WORD>(numbers[0]);
    }
    if (!m_console.PostMenuCommand(id)) return Fail("menu: no process window");
    m_output(m_bJson ? "{\"posted\":" + std::to_string(id) + "}" : "posted WM_COMMAND " + std::to_string(id));
    return true;
  }
  if (verb == "wait-exit") {
    if (!positional(words.size() > 1 ? 1 : 0, false)) return true;
    const DWORD timeout = numbers.empty() ? m_nDefaultTimeoutMs : static_cast<DWORD>(numbers[0]);
    const auto code = m_console.WaitForExit(timeout);
    PrintNewReplies();
    if (!code) return Fail("wait-exit: the process still runs");
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "0x%08lX (%ld)", static_cast<unsigned long>(*code),
                  static_cast<long>(static_cast<std::int32_t>(*code)));
    m_output(m_bJson ? "{\"exitCode\":" + std::to_string(*code) + "}" : std::string("exit code ") + buffer);
    return true;
  }
  if (verb == "quit") return false;
  return Fail("listed command without a handler: " + verb);
}

}  // namespace gwconsole
