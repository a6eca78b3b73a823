// gwconsole: a console peer for the gateway comms process, driven by a
// script on standard input (see console/console_script.h).
//
//   gwconsole [--exe PATH] [--timeout MS] [--json] [--no-mutex] SERVER < script
//
// It creates and holds the close mutex, starts the process with the server
// name, waits for its window, then runs the script line by line. At the end of
// the script (quit or end of input) it ends at once: a close mutex that is
// still held is then abandoned with this process, which stops the process
// just as a console that ends does.
//
// Exit status: 0 when every line succeeded, 1 after a failed line or a wait
// that ran out, 2 for bad arguments, 3 when the process did not come up.
#include <cstdio>
#include <iostream>
#include <string>

#include "console/console_script.h"
#include "console/gw_console.h"

namespace {

void PrintLine(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

int Usage() {
  PrintLine("usage: gwconsole [--exe PATH] [--timeout MS] [--json] [--no-mutex] SERVER < script");
  return 2;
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
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    if (arg == L"--exe" && i + 1 < argc) {
      exePath = argv[++i];
    } else if (arg == L"--timeout" && i + 1 < argc) {
      const auto value = gwconsole::ParseScriptNumber(gwconsole::ToUtf8(argv[++i]));
      if (!value) return Usage();
      timeoutMs = static_cast<DWORD>(*value);
    } else if (arg == L"--json") {
      json = true;
    } else if (arg == L"--no-mutex") {
      mutex = false;
    } else if (!arg.empty() && arg[0] != L'-' && server.empty()) {
      server = arg;
    } else {
      return Usage();
    }
  }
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
      return 3;
    }
  }
  if (!console.Start(exePath)) {
    say("error: cannot start " + gwconsole::ToUtf8(exePath) + ", error " + std::to_string(GetLastError()),
        "{\"error\":\"start\",\"code\":" + std::to_string(GetLastError()) + "}");
    return 3;
  }
  const HWND window = console.WaitForWindow(timeoutMs);
  if (window == nullptr) {
    const auto code = console.HasExited() ? console.WaitForExit(0) : std::nullopt;
    const std::string exit = code ? std::to_string(static_cast<long long>(*code)) : std::string("null");
    say("error: no window of class " + gwconsole::ToUtf8(console.WindowClassName()) + "; exit code " + exit,
        "{\"error\":\"no window\",\"exitCode\":" + exit + "}");
    return 3;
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
