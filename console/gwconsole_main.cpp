// gwconsole: a console peer for the gateway comms process, driven by a
// script on standard input (see console/console_script.h), and a check of
// the agent's registration (console/agent_check.h).
//
//   gwconsole [--exe PATH] [--timeout MS] [--json] [--no-mutex] SERVER < script
//   gwconsole [--json] check-agent
//   gwconsole --help
//
// It creates and holds the close mutex, starts the process with the server
// name, waits for its window, then runs the script line by line. At the end of
// the script (quit or end of input) it ends at once: a close mutex that is
// still held is then abandoned with this process, which stops the process
// just as a console that ends does. The exit codes are those HelpText lists.
#include <cstdio>
#include <iostream>
#include <string>

#include "console/agent_check.h"
#include "console/console_script.h"
#include "console/gw_console.h"

namespace {

void PrintLine(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// The tool's exit codes; check-agent's own is kAgentUnusableExit.
constexpr int kExitOk = 0;
constexpr int kExitBadArguments = 2;
constexpr int kExitNoProcess = 3;

const char kUsage[] =
    "usage: gwconsole [--exe PATH] [--timeout MS] [--json] [--no-mutex] SERVER < script\n"
    "       gwconsole [--json] check-agent\n"
    "       gwconsole --help";

std::string HelpText() {
  std::string text = std::string(kUsage) +
      "\n\n"
      "Plays the notification console for SERVER: creates and holds the close mutex\n"
      "\"Local\\CLOSE:SERVER\", starts the process with SERVER as its command line, waits\n"
      "for its window, then runs the script on standard input, one command a line.\n"
      "check-agent reports, for each query ProgID the process creates, its CLSID, the\n"
      "InprocServer32 path in the 64-bit and the 32-bit registry view, whether that\n"
      "file exists, and which build of the process (x64, x86) can use it.\n"
      "\n"
      "Options:\n"
      "  --exe PATH     the process to start (default: TolvGWComms.exe beside gwconsole.exe)\n"
      "  --timeout MS   wait for the window this long, and in waits given no MS (default 10000)\n"
      "  --json         one JSON object per output line\n"
      "  --no-mutex     start the process without creating the close mutex\n"
      "  --help         print this text\n"
      "\n"
      "Script commands (numbers decimal or 0x-hex; \"quoted values\" may hold blanks; # comments):\n";
  for (const gwconsole::ScriptCommand& command : gwconsole::ScriptCommands()) {
    std::string synopsis = std::string(command.m_sVerb) + (*command.m_sArguments ? " " : "") + command.m_sArguments;
    if (synopsis.size() < 33) synopsis.resize(33, ' ');
    text += "  " + synopsis + "  " + command.m_sSummary + "\n";
  }
  text +=
      "\nTheir fields (KEY=VALUE, any left out is 0 or empty):\n"
      "  browse-departments, browse-pcs: text1 text2 text3 text4 value code objdata flags partial\n"
      "  ip-ranges: text1 text2 text3 text4 value code echo flags text5\n"
      "  recipients: text1 text2 text3 text4 number text5\n"
      "\n"
      "Exit codes:\n"
      "  0  every script line succeeded; check-agent: one build can create every query object\n"
      "  1  a script line failed or a wait ran out\n"
      "  2  bad arguments\n"
      "  3  the process did not come up (close mutex, start, or no window)\n"
      "  4  check-agent: neither build of the process can create every query object";
  return text;
}

int Usage() {
  PrintLine(std::string(kUsage) + "\n(gwconsole --help describes the options, the script commands and the exit codes)");
  return kExitBadArguments;
}

int CheckAgent(bool json) {
  const auto registrations = gwconsole::GatherAgentRegistrations(gwconsole::AgentProgIds());
  for (const std::string& line : gwconsole::DescribeAgentCheck(registrations, json)) PrintLine(line);
  return gwconsole::AgentCheckExitCode(registrations);
}

std::wstring DefaultExePath() {
  wchar_t own[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, own, MAX_PATH);
  std::wstring path(own, length);
  const std::size_t slash = path.find_last_of(L"\\/");
  path = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
  return path + L"TolvGWComms.exe";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring exePath = DefaultExePath();
  std::wstring server;
  DWORD timeoutMs = 10000;
  bool json = false;
  bool mutex = true;
  bool checkAgent = false;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    if (arg == L"--help" || arg == L"-h" || arg == L"/?") {
      PrintLine(HelpText());
      return kExitOk;
    }
    if (arg == L"check-agent" && server.empty() && !checkAgent) {
      checkAgent = true;
    } else if (arg == L"--exe" && i + 1 < argc) {
      exePath = argv[++i];
    } else if (arg == L"--timeout" && i + 1 < argc) {
      const auto value = gwconsole::ParseScriptNumber(gwconsole::ToUtf8(argv[++i]));
      if (!value) return Usage();
      timeoutMs = static_cast<DWORD>(*value);
    } else if (arg == L"--json") {
      json = true;
    } else if (arg == L"--no-mutex") {
      mutex = false;
    } else if (!arg.empty() && arg[0] != L'-' && server.empty() && !checkAgent) {
      server = arg;
    } else {
      return Usage();
    }
  }
  if (checkAgent) return CheckAgent(json);
  if (server.empty()) return Usage();

  gwconsole::GatewayConsole console(server);
  console.SetReplyTracing(true);
  const auto say = [json](const std::string& text, const std::string& jsonText) {
    PrintLine(json ? jsonText : text);
  };
  if (mutex) {
    const DWORD error = console.CreateCloseMutex();
    if (error != 0) {
      say("error: cannot create and own the close mutex, error " + std::to_string(error),
          "{\"error\":\"close mutex\",\"code\":" + std::to_string(error) + "}");
      return kExitNoProcess;
    }
  }
  if (!console.Start(exePath)) {
    say("error: cannot start " + gwconsole::ToUtf8(exePath) + ", error " + std::to_string(GetLastError()),
        "{\"error\":\"start\",\"code\":" + std::to_string(GetLastError()) + "}");
    return kExitNoProcess;
  }
  const HWND window = console.WaitForWindow(timeoutMs);
  if (window == nullptr) {
    const auto code = console.HasExited() ? console.WaitForExit(0) : std::nullopt;
    const std::string exit = code ? std::to_string(static_cast<long long>(*code)) : std::string("null");
    say("error: no window of class " + gwconsole::ToUtf8(console.WindowClassName()) + "; exit code " + exit,
        "{\"error\":\"no window\",\"exitCode\":" + exit + "}");
    return kExitNoProcess;
  }
  char handle[32];
  std::snprintf(handle, sizeof handle, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(window)));
  say("started: pid " + std::to_string(console.ProcessId()) + ", window " + handle,
      "{\"started\":" + std::to_string(console.ProcessId()) + ",\"window\":\"" + handle + "\"}");

  gwconsole::ConsoleScript script(console, PrintLine, json, timeoutMs);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!script.Execute(line)) break;
  }
  script.PrintNewReplies();
  std::fflush(stdout);
  // End now, without releasing anything: see the header comment.
  ExitProcess(static_cast<UINT>(script.Status()));
}
