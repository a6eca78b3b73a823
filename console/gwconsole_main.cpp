// gwconsole: a console peer for the gateway comms process, driven by a
// script on standard input (see console/console_script.h); a check of the
// agent's registration (console/agent_check.h) and of the per-user settings
// (console/settings_check.h); and a follower of a running process's log
// (console/watch_log_win.h). The command line: console/command_line.h.
//
// A script run reads and checks the whole script first (unless
// --interactive: each line as it comes), then creates and holds the close
// mutex, starts the process with the server name, waits for the process's
// own window and for its log to say whether it opened the mutex, then runs
// the script line by line; an error stops it. At the end of the script (quit
// or end of input), or after any error once the process runs, it lets go of
// the process (GatewayConsole::LetGo) and says how the process ended, so
// that it never leaves one running. Results go to standard output, errors
// and diagnostics to standard error. The exit codes are console/exit_codes.h.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <iostream>
#include <variant>
#include <vector>
#include <string>

#include "console/agent_check.h"
#include "console/agent_run_win.h"
#include "console/command_line.h"
#include "console/console_script.h"
#include "console/ctrl_c_win.h"
#include "console/exit_codes.h"
#include "console/gw_console.h"
#include "console/script_reader.h"
#include "console/script_verbs.h"
#include "console/settings_check.h"
#include "console/system_message_win.h"
#include "console/watch_log_win.h"
#include "resources/tolv_version.h"

namespace {

// A standard stream that remembers its first failed write (a closed pipe, a
// full disk), so that the run stops there and says so.
class Stream {
 public:
  explicit Stream(std::FILE* stream) : m_pStream(stream) {}
  void Write(const std::string& line) {
    if (m_nError != 0) return;  // nothing goes after a lost line
    SetLastError(ERROR_SUCCESS);
    const bool written = std::fputs(line.c_str(), m_pStream) >= 0 && std::fputc('\n', m_pStream) != EOF &&
                         std::fflush(m_pStream) == 0;
    if (!written) m_nError = GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_WRITE_FAULT;
  }
  bool Failed() const { return m_nError != 0; }
  DWORD Error() const { return m_nError; }

 private:
  std::FILE* m_pStream;
  DWORD m_nError = 0;
};

// The process's two output streams: the one state the tool really has.
Stream& StandardOutput() {
  static Stream stream(stdout);
  return stream;
}
Stream& StandardError() {
  static Stream stream(stderr);
  return stream;
}

void PrintLine(const std::string& line) { StandardOutput().Write(line); }
void PrintError(const std::string& line) { StandardError().Write(line); }

// The message for output that could not be written, on standard error.
void ReportOutputFailure(bool json) {
  const std::string error = gwconsole::DescribeSystemError(StandardOutput().Error());
  PrintError(json ? "{\"error\":\"output\",\"detail\":" + gwconsole::JsonString(error) + "}"
                  : "error: standard output could not be written, " + error + "; stopped there");
}

using gwconsole::ExitCode;
using gwconsole::kExitBadArguments;
using gwconsole::kExitMutexNotOpened;
using gwconsole::kExitNoProcess;
using gwconsole::kExitOk;
using gwconsole::kExitOutputFailed;
using gwconsole::kExitProcessKilled;
using gwconsole::kExitStoppedByCtrlC;
using gwconsole::kExitWindowLied;

static_assert(gwconsole::kAgentUnusableExit == gwconsole::kExitAgentUnusable);

const char kUsage[] =
    "usage: gwconsole [--exe PATH] [--timeout MS] [--json] [--no-mutex] [--failure-replies-ok]\n"
    "                 [--interactive] [--] SERVER < script\n"
    "       gwconsole [--json] check-agent [--build x64|x86]\n"
    "       gwconsole [--json] check-settings\n"
    "       gwconsole [--json] [--timeout MS] watch-log SERVER [--pid N] [--out FILE]\n"
    "       gwconsole --help | --version";

#if defined(_WIN64)
constexpr gwconsole::Build kOwnBuild = gwconsole::Build::kX64;
#else
constexpr gwconsole::Build kOwnBuild = gwconsole::Build::kX86;
#endif

std::string HelpText() {
  std::string text = std::string(kUsage) +
                     "\n\n"
                     "Plays the notification console for SERVER: creates and holds the close mutex\n"
                     "\"Local\\CLOSE:SERVER\", starts the process with SERVER as its command line, waits\n"
                     "for its window, then runs the script on standard input, one command a line.\n"
                     "check-agent reports, for each query ProgID the process creates, its CLSID, the\n"
                     "InprocServer32 path in the 64-bit and the 32-bit registry view, whether that\n"
                     "file exists, and which build of the process (x64, x86) can use it; it judges\n"
                     "the build beside it (this gwconsole's own bitness) unless --build names the other.\n"
                     "check-settings reports the per-user values ShowGWComms and DirectoryFile: whether\n"
                     "they are set, their type and value, and what the process and the agent make of\n"
                     "them (ShowGWComms must be text, REG_SZ: a REG_DWORD 1 keeps the window hidden).\n"
                     "watch-log follows the log of the running process of SERVER, started by anyone: it\n"
                     "attaches when exactly one window of its class exists, or to that of --pid N\n"
                     "(waiting --timeout MS for one), names the process, and writes each new line with\n"
                     "the local time it was seen, to standard output or added to FILE, between a header\n"
                     "(server, pid, image, start; a program that is not TolvGWComms.exe is said there)\n"
                     "and a trailer (how it ended, the last line seen); lines that left the log before\n"
                     "they could be read are reported as a gap, Clear Log as such. It ends with the\n"
                     "process, on Ctrl+C (within about a second), or when its output cannot be written.\n"
                     "\n"
                     "Options:\n"
                     "  --exe PATH     the process to start (default: TolvGWComms.exe beside gwconsole.exe)\n"
                     "  --timeout MS   wait for the window this long, and in waits given no MS (default 10000)\n"
                     "  --json         one JSON object per output line\n"
                     "  --no-mutex     start the process without creating the close mutex\n"
                     "  --failure-replies-ok  a failure reply (code 6) leaves the exit code 0\n"
                     "  --interactive  run each line as it comes (no check of the whole script first)\n"
                     "  --build B      check-agent: judge build B (x64 or x86) instead of its own\n"
                     "  --pid N        watch-log: follow the window of process N (when several exist)\n"
                     "  --out FILE     watch-log: add the lines to FILE instead of standard output\n"
                     "  --help         print this text\n"
                     "  --version      print the version\n"
                     "\n"
                     "The whole script is checked before the process starts; each error names its\n"
                     "line, and nothing is started. An error while it runs stops it. A failure reply\n"
                     "(code 6) does not stop it but makes the exit code 10. Numbers must fit their\n"
                     "field: 32 bits, value 64, menu ID 16; -N is taken modulo 2^bits.\n"
                     "\n"
                     "Script commands (numbers decimal or 0x-hex; \"quoted values\" may hold blanks; # comments):\n";
  for (const gwconsole::ScriptCommand& command : gwconsole::ScriptCommands()) {
    std::string synopsis = std::string(command.m_sVerb) + (*command.m_sArguments ? " " : "") + command.m_sArguments;
    if (synopsis.size() < 33) synopsis.resize(33, ' ');
    text += "  " + synopsis + "  " + command.m_sSummary + "\n";
  }
  text += "\nTheir fields (KEY=VALUE, any left out is 0 or empty):\n";
  text += gwconsole::FieldHelpLines();
  text +=
      "With the sample agent both browses need text1: browse-departments text1=departments,\n"
      "browse-pcs text1=pcs (and text2=DEPARTMENT for that department's PCs); partial\n"
      "keeps the names that hold it; text4 may carry its switches (fail:execute, echo).\n"
      "ip-ranges and recipients need no field (recipients text5=GROUP keeps a group).\n"
      "\n"
      "check-agent, judging its own bitness, then runs each query once through the agent\n"
      "(creation and one call) and prints each HRESULT with its meaning; check-settings\n"
      "then reads the data file the agent would read, as the agent reads it, and says\n"
      "what is wrong with it and on which line. -- ends the options: a SERVER after it\n"
      "may start with '-'.\n"
      "\n"
      "At the end of the script, or after an error once the process runs, gwconsole lets\n"
      "go of it: releases the close mutex and waits --timeout MS for its end; a process\n"
      "that did not open the mutex gets File, Exit, and after as long again it is\n"
      "terminated. The exit code of a process stopped through the mutex carries no meaning.\n"
      "Ctrl+C stops the script and lets go the same way (exit code 130; with --interactive\n"
      "it is heard in a wait or when the next line comes). A WM_COPYDATA that no command\n"
      "of the script awaits, or from another window than the process's, is reported as\n"
      "unexpected and not counted as a reply (a program of the same user can still\n"
      "forge one: a WM_COPYDATA carries no proof of its sender).\n"
      "Results go to standard output, errors and diagnostics to standard error; exit\n"
      "codes are printed signed (-1 is the process's fail-stop).\n"
      "\n"
      "Exit codes:\n";
  for (const gwconsole::ExitCodeMeaning& each : gwconsole::ExitCodeTable()) {
    text += "  " + std::to_string(each.m_eCode) + "  " + each.m_sMeaning + "\n";
  }
  text.pop_back();
  return text;
}

// A usage error: what is wrong, named, then the usage.
int Usage(const std::string& problem) {
  PrintError("gwconsole: " + problem);
  PrintError(std::string(kUsage) + "\n(gwconsole --help describes the options, the script commands and the exit codes)");
  return kExitBadArguments;
}

gwconsole::Build JudgedBuild(gwconsole::BuildChoice choice) {
  switch (choice) {
    case gwconsole::BuildChoice::kX64: return gwconsole::Build::kX64;
    case gwconsole::BuildChoice::kX86: return gwconsole::Build::kX86;
    case gwconsole::BuildChoice::kOwn: break;
  }
  return kOwnBuild;
}

// The registry's verdict, then, for the build of this gwconsole's own
// bitness, each query run once through the agent that build loads.
int CheckAgent(bool json, gwconsole::Build build) {
  const auto registrations = gwconsole::GatherAgentRegistrations(gwconsole::AgentProgIds());
  for (const std::string& line : gwconsole::DescribeAgentCheck(registrations, json, build)) PrintLine(line);
  const int registered = gwconsole::AgentCheckExitCode(registrations, build);
  const std::string own = kOwnBuild == gwconsole::Build::kX64 ? "x64" : "x86";
  if (build != kOwnBuild) {
    const std::string other = own == "x64" ? "x86" : "x64";
    PrintLine(json ? "{\"run\":null,\"reason\":" + gwconsole::JsonString("this gwconsole is " + own) + "}"
                   : "Queries not run: this gwconsole is " + own + "; the " + other +
                         " gwconsole's check-agent runs them");
    return registered;
  }
  const std::vector<gwconsole::QueryRun> runs = gwconsole::RunAgentQueries();
  for (const std::string& line : gwconsole::DescribeQueryRuns(runs, json, own)) PrintLine(line);
  const int ran = gwconsole::QueryRunsExitCode(runs);
  return registered != kExitOk ? registered : ran;
}

int CheckSettings(bool json) {
  const gwconsole::SettingsFacts facts = gwconsole::GatherSettings();
  for (const std::string& line : gwconsole::DescribeSettings(facts, json)) PrintLine(line);
  return gwconsole::SettingsCheckExitCode(facts);
}
std::wstring DefaultExePath() {
  wchar_t own[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, own, MAX_PATH);
  std::wstring path(own, length);
  const std::size_t slash = path.find_last_of(L"\\/");
  path = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
  return path + L"TolvGWComms.exe";
}

using Say = std::function<void(const std::string& text, const std::string& jsonText)>;

std::string SignedCode(std::optional<DWORD> code) {
  return code ? std::to_string(static_cast<std::int32_t>(*code)) : std::string("null");
}

// Lets go of the process and says how it ended; the exit code that adds
// (kExitProcessKilled when it had to be terminated, else kExitOk). A program
// that never came up as the process (no window of its own) is let go the
// same way, but its termination is part of that failure, not one of its own.
int LetGoAndReport(gwconsole::GatewayConsole& console, DWORD timeoutMs, const Say& say, bool cameUp = true) {
  const gwconsole::LetGoResult result = console.LetGo(timeoutMs);
  const std::string code = SignedCode(result.m_oExitCode);
  if (!cameUp && result.m_eOutcome == gwconsole::LetGoOutcome::kTerminated) {
    say("let go: the program was terminated", "{\"letGo\":\"terminated\",\"exitCode\":" + code + "}");
    return kExitOk;
  }
  switch (result.m_eOutcome) {
    case gwconsole::LetGoOutcome::kNotStarted:
    case gwconsole::LetGoOutcome::kEndedBefore:
      return kExitOk;
    case gwconsole::LetGoOutcome::kEndedByMutex:
      say("let go: close mutex released, the process ended with exit code " + code +
              " (after a stop through the mutex the code carries no meaning)",
          "{\"letGo\":\"mutex released\",\"exitCode\":" + code + "}");
      return kExitOk;
    case gwconsole::LetGoOutcome::kEndedByExit:
      say("let go: closed through File, Exit, the process ended with exit code " + code,
          "{\"letGo\":\"file exit\",\"exitCode\":" + code + "}");
      return kExitOk;
    case gwconsole::LetGoOutcome::kTerminated:
      say("error: the process did not end when let go and was terminated",
          "{\"error\":\"terminated\",\"exitCode\":" + code + "}");
      return kExitProcessKilled;
    case gwconsole::LetGoOutcome::kStillRunning:
      say("error: the process did not end when let go, not even when terminated",
          "{\"error\":\"still running\"}");
      return kExitProcessKilled;
  }
  return kExitProcessKilled;
}

void ReportLie(const gwconsole::GatewayConsole& console, const Say& say) {
  const std::string what = console.Lie().value_or("the process's window lied");
  say("error: " + what + "; the window is not trusted any further",
      "{\"error\":\"window lied\",\"detail\":" + gwconsole::JsonString(what) + "}");
}

// The script's lines: read and checked before anything starts, or, with
// --interactive, each as it comes.
class ScriptLines {
 public:
  explicit ScriptLines(bool interactive) : m_bInteractive(interactive) {
    if (interactive) return;
    std::string line;
    while (std::getline(std::cin, line))
      m_vLines.push_back(gwconsole::WithoutByteOrderMark(line, m_vLines.size() + 1));
  }
  const std::vector<std::string>& All() const { return m_vLines; }
  // The next line and its number; false at the end.
  bool Next(std::string& line, std::size_t& number) {
    if (m_bInteractive) {
      if (!std::getline(std::cin, line)) return false;
      line = gwconsole::WithoutByteOrderMark(line, m_nNext + 1);
    } else {
      if (m_nNext >= m_vLines.size()) return false;
      line = m_vLines[m_nNext];
    }
    number = ++m_nNext;
    return true;
  }

 private:
  bool m_bInteractive;
  std::vector<std::string> m_vLines;
  std::size_t m_nNext = 0;
};

// Every error of the script, each with its line; true when there is none.
bool CheckScript(gwconsole::GatewayConsole& console, const ScriptLines& lines, bool json) {
  gwconsole::ConsoleScript checker(console, [](const std::string&) {}, [](const std::string&) {},
                                   gwconsole::ScriptOptions{json, 0, false});
  std::size_t errors = 0;
  for (std::size_t i = 0; i < lines.All().size(); ++i) {
    const auto error = checker.Check(lines.All()[i]);
    if (!error) continue;
    ++errors;
    const std::string number = std::to_string(i + 1);
    PrintError(json ? "{\"error\":" + gwconsole::JsonString("line " + number + ": " + *error) + ",\"line\":" + number +
                          "}"
                    : "error: line " + number + ": " + *error);
  }
  if (errors == 0) return true;
  const std::string count = std::to_string(errors);
  PrintError(json ? "{\"error\":\"script\",\"errors\":" + count + "}"
                  : "error: the script has " + count + (errors == 1 ? " error" : " errors") +
                        "; nothing was started");
  return false;
}

// From the process's start to its end: its window, its word on the mutex,
// the script, and letting go. The tool's exit code.
int RunWithProcess(gwconsole::GatewayConsole& console, ScriptLines& lines, const gwconsole::ScriptOptions& options,
                   bool mutexHeld, const gwconsole::CtrlCStop& stop, const Say& say) {
  const DWORD timeoutMs = options.m_nDefaultTimeoutMs;
  const auto endWith = [&](int status, bool cameUp = true) {
    console.SetStopEvent(nullptr);  // letting go waits, Ctrl+C or not
    if (stop.Pressed()) {
      say("error: stopped by Ctrl+C; the process is let go", "{\"error\":\"ctrl+c\"}");
      status = kExitStoppedByCtrlC;
    }
    const int ending = LetGoAndReport(console, timeoutMs, say, cameUp);
    if (StandardOutput().Failed()) {
      ReportOutputFailure(options.m_bJson);
      return static_cast<int>(kExitOutputFailed);
    }
    // A process that had to be terminated outweighs a failure reply, which
    // is no error of the run.
    if (status == gwconsole::kExitFailureReply && ending != kExitOk) return ending;
    return status != kExitOk ? status : ending;
  };
  const HWND window = console.WaitForWindow(timeoutMs);
  if (stop.Pressed()) return endWith(kExitStoppedByCtrlC);
  if (window == nullptr) {
    const bool ended = console.HasExited();
    const std::string exit = ended ? SignedCode(console.WaitForExit(0)) : std::string("null");
    say("error: no window of class " + gwconsole::ToUtf8(console.WindowClassName()) + " owned by pid " +
            std::to_string(console.ProcessId()) + " within " + std::to_string(timeoutMs) + " ms; " +
            (ended ? "it ended with exit code " + exit : std::string("it still runs and is let go")),
        "{\"error\":\"no window\",\"exitCode\":" + exit + "}");
    return endWith(gwconsole::kExitNoProcess, false);
  }
  char handle[32];
  std::snprintf(handle, sizeof handle, "0x%llx",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(window)));
  say("started: pid " + std::to_string(console.ProcessId()) + ", window " + handle,
      "{\"started\":" + std::to_string(console.ProcessId()) + ",\"window\":\"" + handle + "\"}");

  const std::string mutexName = gwconsole::ToUtf8(console.CloseMutexName());
  const gwconsole::MutexReport report = console.WaitForMutexReport(timeoutMs);
  if (stop.Pressed()) return endWith(kExitStoppedByCtrlC);
  switch (report) {
    case gwconsole::MutexReport::kOpened:
      break;
    case gwconsole::MutexReport::kNotOpened:
      if (mutexHeld) {
        say("error: the process could not open the close mutex " + mutexName,
            "{\"error\":\"mutex not opened\",\"said\":true}");
        return endWith(kExitMutexNotOpened);
      }
      // --no-mutex: expected; File, Exit closes it at the end.
      break;
    case gwconsole::MutexReport::kCleared:
      // Someone cleared the log before we read it: the process may well have
      // opened the mutex. Letting go tries the mutex first, then File, Exit.
      say("warning: the process's log was cleared before it was read, so whether it opened " + mutexName +
              " is not known; going on",
          "{\"warning\":\"mutex report cleared\",\"mutex\":\"unknown\"}");
      break;
    case gwconsole::MutexReport::kNoReport:
      say("error: the process did not say within " + std::to_string(timeoutMs) + " ms whether it opened " +
              mutexName,
          "{\"error\":\"mutex not opened\",\"said\":false}");
      return endWith(kExitMutexNotOpened);
    case gwconsole::MutexReport::kProcessEnded:
      say("error: the process ended before it opened the close mutex, exit code " +
              SignedCode(console.WaitForExit(0)),
          "{\"error\":\"ended\",\"exitCode\":" + SignedCode(console.WaitForExit(0)) + "}");
      return gwconsole::kExitNoProcess;
    case gwconsole::MutexReport::kLogUnread:
      ReportLie(console, say);
      return endWith(kExitWindowLied);
  }

  gwconsole::ConsoleScript script(console, PrintLine, PrintError, options);
  std::string line;
  std::size_t number = 0;
  while (!stop.Pressed() && !StandardOutput().Failed() && lines.Next(line, number)) {
    const bool goOn = script.Execute(line, number);
    if (console.WindowLied()) {
      ReportLie(console, say);
      return endWith(kExitWindowLied);
    }
    if (!goOn) break;
  }
  script.PrintNewReplies();
  return endWith(script.Status());
}

int RunScript(const gwconsole::ToolOptions& options) {
  const bool json = options.m_bJson;
  const auto say = [json](const std::string& text, const std::string& jsonText) {
    PrintError(json ? jsonText : text);
  };
  gwconsole::GatewayConsole console(options.m_sServer);
  ScriptLines lines(options.m_bInteractive);
  if (!options.m_bInteractive && !CheckScript(console, lines, json)) return gwconsole::kExitScriptInvalid;

  console.SetReplyTracing(true);
  console.SetOwnRepliesOnly(true);
  const gwconsole::CtrlCStop stop;
  console.SetStopEvent(stop.Event());
  if (options.m_bMutex) {
    const DWORD error = console.CreateCloseMutex();
    if (error == ERROR_ALREADY_EXISTS) {
      // The mutex is the console's claim on the server: someone holds it.
      say("error: another console holds the close mutex " + gwconsole::ToUtf8(console.CloseMutexName()) +
              ": it serves " + gwconsole::ToUtf8(options.m_sServer) + " already (one console per server)",
          "{\"error\":\"close mutex\",\"code\":" + std::to_string(error) +
              ",\"message\":\"another console holds the close mutex\"}");
      return kExitNoProcess;
    }
    if (error != 0) {
      const std::string text = gwconsole::DescribeSystemError(error);
      say("error: cannot create and own the close mutex " + gwconsole::ToUtf8(console.CloseMutexName()) + ", " + text,
          "{\"error\":\"close mutex\",\"code\":" + std::to_string(error) +
              ",\"message\":" + gwconsole::JsonString(text) + "}");
      return kExitNoProcess;
    }
  }
  const std::wstring exePath = options.m_sExePath.empty() ? DefaultExePath() : options.m_sExePath;
  if (!console.Start(exePath)) {
    const DWORD error = GetLastError();
    const std::string text = gwconsole::DescribeSystemError(error);
    say("error: cannot start " + gwconsole::ToUtf8(exePath) + ", " + text,
        "{\"error\":\"start\",\"code\":" + std::to_string(error) + ",\"message\":" + gwconsole::JsonString(text) + "}");
    return kExitNoProcess;
  }
  const gwconsole::ScriptOptions scriptOptions{json, options.m_nTimeoutMs, options.m_bFailureRepliesOk};
  return RunWithProcess(console, lines, scriptOptions, options.m_bMutex, stop, say);
}

int Run(const gwconsole::ToolOptions& options) {
  switch (options.m_eMode) {
    case gwconsole::ToolMode::kHelp:
      PrintLine(HelpText());
      return kExitOk;
    case gwconsole::ToolMode::kVersion:
      PrintLine("gwconsole " + std::to_string(TOLV_VERSION_MAJOR) + "." + std::to_string(TOLV_VERSION_MINOR) + "." +
                std::to_string(TOLV_VERSION_PATCH));
      return kExitOk;
    case gwconsole::ToolMode::kCheckAgent:
      return CheckAgent(options.m_bJson, JudgedBuild(options.m_eBuild));
    case gwconsole::ToolMode::kCheckSettings:
      return CheckSettings(options.m_bJson);
    case gwconsole::ToolMode::kWatchLog: {
      const bool json = options.m_bJson;
      return gwconsole::WatchLog(
          {options.m_sServer, options.m_sOutPath, options.m_nTimeoutMs, json, options.m_nPid},
          [json](const std::string& text, const std::string& jsonText) { PrintError(json ? jsonText : text); });
    }
    case gwconsole::ToolMode::kRunScript:
      break;
  }
  return RunScript(options);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::vector<std::wstring> arguments(argv + 1, argv + argc);
  const auto parsed = gwconsole::ParseCommandLine(arguments);
  if (const auto* error = std::get_if<gwconsole::UsageError>(&parsed)) return Usage(error->m_sProblem);
  const gwconsole::ToolOptions& options = std::get<gwconsole::ToolOptions>(parsed);
  const int status = Run(options);
  if (StandardOutput().Failed() && status != kExitOutputFailed) {
    // A script run has said so already; the other forms say it here.
    ReportOutputFailure(options.m_bJson);
    return kExitOutputFailed;
  }
  return status;
}
