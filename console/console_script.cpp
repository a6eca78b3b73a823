#include "console/console_script.h"

#include <cstdio>
#include <iterator>
#include <map>
#include <utility>

#include "console/gw_commands.h"
#include "console/script_verbs.h"
#include "console/wire_codec.h"

namespace gwconsole {

namespace {

std::string Hex32(std::uint64_t value) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(value));
  return buffer;
}

std::string DecodeFields(const ConsoleReply& reply, bool json) {
  ReplyFields fields{json, {}};
  if (!reply.m_oAnswers) {
    fields.Add("kind", JsonString("unattributed"));
    return fields.m_sText;
  }
  if (reply.m_vPayload.empty()) {
    fields.Add("kind", JsonString(reply.m_nCode == kFailureCode ? "failure" : "empty"));
    return fields.m_sText;
  }
  const ScriptVerb* verb = FindScriptVerb(*reply.m_oAnswers);
  if (verb == nullptr || verb->m_pDecode == nullptr) {
    fields.Add("kind", JsonString("unexpected payload"));
    return fields.m_sText;
  }
  verb->m_pDecode(reply.m_vPayload, fields);
  return fields.m_sText;
}

bool IsScriptCommand(const std::string& verb) {
  for (const ScriptCommand& command : ScriptCommands()) {
    if (verb == command.m_sVerb) return true;
  }
  return false;
}

}  // namespace

const std::vector<ScriptCommand>& ScriptCommands() {
  static const std::vector<ScriptCommand> commands = [] {
    std::vector<ScriptCommand> all;
    for (const ScriptVerb& verb : ScriptVerbs()) all.push_back({verb.m_pVerb, "[KEY=VALUE...]", verb.m_pSummary});
    for (const ConsoleScript::ControlVerb& verb : ConsoleScript::ControlVerbs()) {
      all.push_back({verb.m_pVerb, verb.m_pArguments, verb.m_pSummary});
    }
    return all;
  }();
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

std::string DescribeReply(std::size_t index, const ConsoleReply& reply, HWND processWindow) {
  std::string line = "reply " + std::to_string(index) + ": code=" + std::to_string(reply.m_nCode) +
                     " from=" + Hex32(reinterpret_cast<std::uintptr_t>(reply.m_hFrom)) +
                     (reply.m_hFrom == processWindow ? " (process window)" : " (not the process window)") +
                     " cbData=" + std::to_string(reply.m_nSize) + (reply.m_bNullData ? " lpData=null" : "");
  if (reply.m_oAnswers) {
    line += " answers=" + std::to_string(*reply.m_oAnswers) + " (" + CommandName(*reply.m_oAnswers) + ")";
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
                     (reply.m_oAnswers ? std::to_string(*reply.m_oAnswers) : std::string("null")) +
                     ",\"decoded\":{" + DecodeFields(reply, true) + "}}";
  return json;
}

ConsoleScript::ConsoleScript(GatewayConsole& console, Output output, Output errors, ScriptOptions options)
    : m_console(console), m_output(std::move(output)), m_errors(std::move(errors)), m_options(options) {}

std::optional<std::string> ConsoleScript::Check(const std::string& line) {
  m_bCheckOnly = true;
  m_oError.reset();
  Step(line);
  m_bCheckOnly = false;
  return std::move(m_oError);
}

bool ConsoleScript::Execute(const std::string& line, std::size_t lineNumber) {
  m_oError.reset();
  const bool goOn = Step(line);
  if (!m_oError) return goOn;
  const std::string message = "line " + std::to_string(lineNumber) + ": " + *m_oError;
  m_errors(m_options.m_bJson ? "{\"error\":" + JsonString(message) + ",\"line\":" + std::to_string(lineNumber) + "}"
                          : "error: " + message);
  return false;
}

int ConsoleScript::Status() const {
  if (m_nStatus != kExitOk) return m_nStatus;
  if (m_nFailureReplies > 0 && !m_options.m_bFailureRepliesOk) return kExitFailureReply;
  return kExitOk;
}

bool ConsoleScript::Fail(const std::string& message, int status) {
  m_oError = message;
  if (!m_bCheckOnly && m_nStatus == kExitOk) m_nStatus = status;
  return false;
}

std::string DescribeExitCode(DWORD code) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "exit code 0x%08lX (%ld)", static_cast<unsigned long>(code),
                static_cast<long>(static_cast<std::int32_t>(code)));
  return std::string(buffer) + (code == 0xFFFFFFFFu ? ", the process's fail-stop" : "");
}

bool ConsoleScript::StillRunning(const std::string& what) {
  if (m_bCheckOnly || !m_console.HasExited()) return true;
  const auto code = m_console.WaitForExit(0);
  const std::string how = code ? DescribeExitCode(*code) : std::string("exit code unknown");
  return Fail(what + ": the process has ended (" + how + ")" +
                  (m_bStoppedByMutex ? "" : "; it was not let go by this script"),
              kExitProcessEnded);
}

bool ConsoleScript::NotStopped() {
  if (m_bCheckOnly || !m_console.Stopped()) return true;
  return Fail("stopped by Ctrl+C", kExitStoppedByCtrlC);
}

void ConsoleScript::PrintUnexpected() {
  const auto& unexpected = m_console.Unexpected();
  for (; m_nUnexpectedPrinted < unexpected.size(); ++m_nUnexpectedPrinted) {
    const UnexpectedCopy& each = unexpected[m_nUnexpectedPrinted];
    const ConsoleReply& copy = each.m_reply;
    const bool foreign = each.m_eReason == UnexpectedReason::kNotFromProcessWindow;
    const std::string from = Hex32(reinterpret_cast<std::uintptr_t>(copy.m_hFrom));
    const std::string number = std::to_string(m_nUnexpectedPrinted + 1);
    m_errors(m_options.m_bJson ? "{\"unexpected\":" + number + ",\"reason\":" +
                                  JsonString(foreign ? "not from the process window" : "no command outstanding") +
                                  ",\"code\":" + std::to_string(copy.m_nCode) + ",\"from\":" + JsonString(from) +
                                  ",\"cbData\":" + std::to_string(copy.m_nSize) +
                                  ",\"payload\":" + JsonString(ToHex(copy.m_vPayload)) + "}"
                            : "unexpected WM_COPYDATA " + number + " (not counted as a reply: " +
                                  (foreign ? std::string("its wParam is not the process's window")
                                           : std::string("no command of ours awaited a reply")) +
                                  "): code=" + std::to_string(copy.m_nCode) + " from=" + from +
                                  " cbData=" + std::to_string(copy.m_nSize) + " payload=" + ToHex(copy.m_vPayload));
  }
}

void ConsoleScript::PrintNewReplies() {
  PrintUnexpected();
  const auto& replies = m_console.Replies();
  for (; m_nPrinted < replies.size(); ++m_nPrinted) {
    const ConsoleReply& reply = replies[m_nPrinted];
    if (reply.m_nCode == kFailureCode) ++m_nFailureReplies;
    m_output(m_options.m_bJson ? ReplyToJson(m_nPrinted + 1, reply, m_console.ProcessWindow())
                            : DescribeReply(m_nPrinted + 1, reply, m_console.ProcessWindow()));
  }
}

bool ConsoleScript::SendAndReport(std::uint32_t number, const std::vector<std::uint8_t>& payload) {
  if (m_bCheckOnly) return true;
  if (!StillRunning("command " + std::to_string(number) + " not sent")) return false;
  const LRESULT result = m_console.SendCommand(number, payload);
  if (!m_options.m_bJson) {
    m_output("sent command " + std::to_string(number) + " cbData=" + std::to_string(payload.size()) +
             " payload=" + ToHex(payload) + " result=" + std::to_string(result));
  } else {
    m_output("{\"sent\":" + std::to_string(number) + ",\"cbData\":" + std::to_string(payload.size()) +
             ",\"payload\":" + JsonString(ToHex(payload)) + ",\"result\":" + std::to_string(result) + "}");
  }
  PrintNewReplies();
  return true;
}

// Every check comes before the first effect, so that Check (m_bCheckOnly)
// runs the same code as Execute up to the point where something would happen.
bool ConsoleScript::Step(const std::string& rawLine) {
  std::string line = rawLine;
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  const auto split = SplitScriptLine(line);
  if (!split) return Fail("unclosed quote: " + line);
  const std::vector<std::string>& words = *split;
  if (words.empty() || words[0][0] == '#') return true;
  const std::string& verb = words[0];
  if (!IsScriptCommand(verb)) return Fail("unknown command: " + verb);
  const bool json = m_options.m_bJson;

  if (const ScriptVerb* command = FindScriptVerb(verb)) {
    // KEY=VALUE fields, each one the row names.
    std::map<std::string, std::string> values;
    for (std::size_t i = 1; i < words.size(); ++i) {
      const std::size_t equals = words[i].find('=');
      if (equals == std::string::npos) return Fail("expected key=value: " + words[i]);
      const std::string key = words[i].substr(0, equals);
      bool known = false;
      for (const char* field : command->m_vFields) known = known || key == field;
      if (!known) return Fail("unknown field for " + verb + ": " + key);
      values[key] = words[i].substr(equals + 1);
    }
    FieldValues fields(std::move(values));
    const std::vector<std::uint8_t> request = command->m_pBuild(fields);
    if (fields.Error()) return Fail(*fields.Error());
    return SendAndReport(command->m_nNumber, request);
  }

  for (const ControlVerb& control : ControlVerbs()) {
    if (verb != control.m_pVerb) continue;
    if (control.m_bNoArguments) {
      if (words.size() != 1) return Fail(verb + " takes no arguments: " + line);
      if (m_bCheckOnly) return true;
    }
    ControlLine arguments{words, line, json, {}, {}};
    return (this->*control.m_pRun)(arguments);
  }
  return Fail("listed command without a handler: " + verb);
}

// Each with the width of what it goes into.
bool ConsoleScript::Positional(ControlLine& c, std::initializer_list<unsigned> widths, bool hexLast) {
  const std::size_t count = widths.size();
  const std::size_t given = c.m_words.size() - 1;
  if (given != count + (hexLast ? 1 : 0) && !(hexLast && given == count)) {
    return Fail("wrong number of arguments: " + c.m_line);
  }
  std::size_t i = 1;
  for (unsigned bits : widths) {
    const auto value = ParseScriptNumberOfBits(c.m_words[i], bits);
    if (!value) return Fail(BadNumber(c.m_words[i], bits));
    c.m_vNumbers.push_back(*value);
    ++i;
  }
  return true;
}

bool ConsoleScript::HexArgument(ControlLine& c, std::size_t index) {
  if (index >= c.m_words.size()) return true;  // no bytes
  if (!FromHex(c.m_words[index], c.m_vBytes)) return Fail("bad hex bytes: " + c.m_words[index]);
  return true;
}

bool ConsoleScript::RunRaw(ControlLine& c) {
  if (!Positional(c, {32}, true) || !HexArgument(c, 2)) return false;
  return SendAndReport(static_cast<std::uint32_t>(c.m_vNumbers[0]), c.m_vBytes);
}

bool ConsoleScript::RunEmpty(ControlLine& c) {
  if (!Positional(c, {32}, false)) return false;
  return SendAndReport(static_cast<std::uint32_t>(c.m_vNumbers[0]), {});
}

bool ConsoleScript::RunBurst(ControlLine& c) {
  if (!Positional(c, {32, 32}, true) || !HexArgument(c, 3)) return false;
  if (c.m_vBytes.empty()) {
    return Fail(
        "burst without HEX would send cbData 0, which the process drops unanswered: give the bytes "
        "(empty sends one such command)");
  }
  if (m_bCheckOnly) return true;
  if (!StillRunning("burst not sent")) return false;
  std::uint64_t accepted = 0;
  for (std::uint64_t i = 0; i < c.m_vNumbers[0]; ++i) {
    if (m_console.SendCommand(static_cast<std::uint32_t>(c.m_vNumbers[1]), c.m_vBytes) == 1) ++accepted;
  }
  m_output(c.m_bJson
               ? "{\"burst\":" + std::to_string(c.m_vNumbers[0]) + ",\"accepted\":" + std::to_string(accepted) + "}"
               : "burst of " + std::to_string(c.m_vNumbers[0]) + " sent, " + std::to_string(accepted) + " accepted");
  PrintNewReplies();
  return true;
}

bool ConsoleScript::RunWaitReplies(ControlLine& c) {
  if (!((c.m_words.size() > 2) ? Positional(c, {32, 32}, false) : Positional(c, {32}, false))) return false;
  if (m_bCheckOnly) return true;
  const DWORD timeout = c.m_vNumbers.size() > 1 ? static_cast<DWORD>(c.m_vNumbers[1]) : m_options.m_nDefaultTimeoutMs;
  const std::size_t wanted = m_nWaited + static_cast<std::size_t>(c.m_vNumbers[0]);
  const bool reached = m_console.WaitForReplies(wanted, timeout);
  PrintNewReplies();
  const std::size_t got = m_console.Replies().size() - m_nWaited;
  m_nWaited = reached ? wanted : m_console.Replies().size();
  const std::string counted = std::to_string(got) + " of " + std::to_string(c.m_vNumbers[0]) + " replies";
  if (!reached && !NotStopped()) return false;
  if (!reached && !StillRunning("wait-replies: " + counted)) return false;
  if (!reached) {
    return Fail("wait-replies: " + std::to_string(got) + " of " + std::to_string(c.m_vNumbers[0]) +
                    " replies in " + std::to_string(timeout) + " ms",
                kExitTimedOut);
  }
  return true;
}

bool ConsoleScript::RunPump(ControlLine& c) {
  if (!Positional(c, {32}, false)) return false;
  if (m_bCheckOnly) return true;
  m_console.PumpFor(static_cast<DWORD>(c.m_vNumbers[0]));
  PrintNewReplies();
  return NotStopped();
}

bool ConsoleScript::RunLog(ControlLine& c) {
  const auto lines = m_console.ReadLogEntries();
  if (!lines) {
    if (m_console.WindowLied()) return Fail("log: the process's list box lied: " + *m_console.Lie());
    if (!StillRunning("log")) return false;
    return Fail("log: the process's list box could not be read");
  }
  for (std::size_t i = 0; i < lines->size(); ++i) {
    const LogEntry& each = (*lines)[i];
    if (each.IsForeign()) {
      const std::string index = std::to_string(i + 1);
      const std::string length = std::to_string(each.m_nForeignLength);
      m_errors(c.m_bJson ? "{\"foreignLine\":" + index + ",\"length\":" + length + "}"
                         : "log: line " + index + " of the list box is " + length +
                               " characters, longer than any line the process writes (" +
                               std::to_string(ListBoxReader::kLongestProcessLine) + "): not the process's, skipped");
      continue;
    }
    m_output(c.m_bJson ? "{\"log\":" + JsonString(ToUtf8(each.m_sText)) + "}" : "log: " + ToUtf8(each.m_sText));
  }
  return true;
}

bool ConsoleScript::RunVisible(ControlLine& c) {
  const bool shown = m_console.IsWindowShown();
  m_output(c.m_bJson ? std::string("{\"visible\":") + (shown ? "true" : "false") + "}"
                     : std::string("visible: ") + (shown ? "yes" : "no"));
  return true;
}

bool ConsoleScript::RunMutex(ControlLine& c) {
  const bool done = c.m_words[0] == "release" ? m_console.ReleaseCloseMutex() : m_console.AbandonCloseMutex();
  if (!done) return Fail(c.m_words[0] + ": the close mutex is not held");
  m_bStoppedByMutex = true;
  m_output(c.m_bJson ? "{\"mutex\":" + JsonString(c.m_words[0] == "release" ? "released" : "abandoned") + "}"
                     : "close mutex " + std::string(c.m_words[0] == "release" ? "released" : "abandoned"));
  return true;
}

bool ConsoleScript::RunMenu(ControlLine& c) {
  WORD id = 105;
  if (c.m_words[0] == "menu") {
    if (!Positional(c, {16}, false)) return false;
    if (m_bCheckOnly) return true;
    id = static_cast<WORD>(c.m_vNumbers[0]);
  }
  if (!StillRunning("menu")) return false;
  if (!m_console.PostMenuCommand(id)) return Fail("menu: no process window");
  m_output(c.m_bJson ? "{\"posted\":" + std::to_string(id) + "}" : "posted WM_COMMAND " + std::to_string(id));
  return true;
}

bool ConsoleScript::RunWaitExit(ControlLine& c) {
  if (!(c.m_words.size() > 1 ? Positional(c, {32}, false) : Positional(c, {}, false))) return false;
  if (m_bCheckOnly) return true;
  const DWORD timeout = c.m_vNumbers.empty() ? m_options.m_nDefaultTimeoutMs : static_cast<DWORD>(c.m_vNumbers[0]);
  const auto code = m_console.WaitForExit(timeout);
  PrintNewReplies();
  if (!code && !NotStopped()) return false;
  if (!code)
    return Fail("wait-exit: the process still runs after " + std::to_string(timeout) + " ms", kExitTimedOut);
  const std::int32_t signedCode = static_cast<std::int32_t>(*code);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "0x%08lX (%ld)", static_cast<unsigned long>(*code),
                static_cast<long>(signedCode));
  // The process ends through the mutex with whatever its loop left: no meaning.
  const char* note = m_bStoppedByMutex ? " (after a stop through the mutex the code carries no meaning)" : "";
  m_output(c.m_bJson ? "{\"exitCode\":" + std::to_string(signedCode) +
                           ",\"meaningful\":" + (m_bStoppedByMutex ? "false" : "true") + "}"
                     : std::string("exit code ") + buffer + note);
  return true;
}

bool ConsoleScript::RunQuit(ControlLine&) { return false; }

const std::vector<ConsoleScript::ControlVerb>& ConsoleScript::ControlVerbs() {
  static const std::vector<ControlVerb> verbs = {
      {"raw", "NUMBER [HEX]", "any command number with these payload bytes", false, &ConsoleScript::RunRaw},
      {"empty", "NUMBER", "a command with cbData 0 (no payload; the process drops it)", false,
       &ConsoleScript::RunEmpty},
      {"burst", "N NUMBER [HEX]", "the same command N times, as fast as the sends return", false,
       &ConsoleScript::RunBurst},
      {"wait-replies", "N [MS]", "wait until N more replies have come since the previous wait-replies", false,
       &ConsoleScript::RunWaitReplies},
      {"pump", "MS", "handle messages for MS milliseconds", false, &ConsoleScript::RunPump},
      {"log", "", "print the process's log lines", true, &ConsoleScript::RunLog},
      {"visible", "", "print whether the process's window is shown", true, &ConsoleScript::RunVisible},
      {"release", "", "release the close mutex (the process then ends)", true, &ConsoleScript::RunMutex},
      {"abandon", "", "end the close mutex's owner thread holding it", true, &ConsoleScript::RunMutex},
      {"menu-exit", "", "post File, Exit (WM_COMMAND 105) to the process's window", true, &ConsoleScript::RunMenu},
      {"menu", "ID", "post WM_COMMAND ID to the process's window", false, &ConsoleScript::RunMenu},
      {"wait-exit", "[MS]", "wait for the process to end and print its exit code", false,
       &ConsoleScript::RunWaitExit},
      {"quit", "", "end the script (gwconsole then lets go of the process)", true, &ConsoleScript::RunQuit},
  };
  return verbs;
}

std::string BadNumber(const std::string& word, unsigned bits) {
  return "bad number: " + word + " (wants " + std::to_string(bits) + " bits: decimal or 0x-hex, at most " +
         (bits == 64 ? std::string("0xFFFFFFFFFFFFFFFF") : Hex32((std::uint64_t{1} << bits) - 1)) + ")";
}

}  // namespace gwconsole
