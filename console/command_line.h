// gwconsole's command line, parsed apart from everything it starts: what the
// operator asked for, or a usage error that names the argument at fault.
//
//   gwconsole [--exe PATH] [--timeout MS] [--json] [--no-mutex]
//             [--failure-replies-ok] [--interactive] [--] SERVER < script
//   gwconsole [--json] check-agent [--build x64|x86]
//   gwconsole [--json] check-settings
//   gwconsole [--json] [--timeout MS] watch-log SERVER [--pid N] [--out FILE]
//   gwconsole --help | --version
//
// Options may stand anywhere; each belongs to the forms above that list it.
// "--" ends the options: every word after it is a form or a server name,
// even one that starts with '-'. A server name longer than the process can
// serve (87 UTF-16 units, channel/server_names.h) is a usage error.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace gwconsole {

enum class ToolMode { kRunScript, kCheckAgent, kCheckSettings, kWatchLog, kHelp, kVersion };
enum class BuildChoice { kOwn, kX64, kX86 };

struct ToolOptions {
  ToolMode m_eMode = ToolMode::kRunScript;
  std::wstring m_sServer;
  std::wstring m_sExePath;  // empty: TolvGWComms.exe beside gwconsole.exe
  std::wstring m_sOutPath;  // watch-log --out; empty: standard output
  std::uint32_t m_nPid = 0;  // watch-log --pid; 0: the only window of the class
  std::uint32_t m_nTimeoutMs = 10000;
  bool m_bJson = false;
  bool m_bMutex = true;
  bool m_bFailureRepliesOk = false;
  bool m_bInteractive = false;
  BuildChoice m_eBuild = BuildChoice::kOwn;
};

// What is wrong, in one line that names the argument ("unknown option:
// --bogus").
struct UsageError {
  std::string m_sProblem;
};

std::variant<ToolOptions, UsageError> ParseCommandLine(const std::vector<std::wstring>& arguments);

// The words that name a form rather than a server.
bool IsToolVerb(const std::wstring& word);

}  // namespace gwconsole
