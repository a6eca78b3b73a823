#include "console/command_line.h"

#include <optional>

#include "channel/server_names.h"
#include "console/json_text.h"
#include "console/script_reader.h"

namespace gwconsole {

namespace {

const wchar_t kCheckAgent[] = L"check-agent";
const wchar_t kCheckSettings[] = L"check-settings";
const wchar_t kWatchLog[] = L"watch-log";

// Which forms an option belongs to.
enum FormBits : unsigned {
  kRun = 1u << 0,
  kAgent = 1u << 1,
  kSettings = 1u << 2,
  kWatch = 1u << 3,
  kAll = kRun | kAgent | kSettings | kWatch,
};

unsigned BitOf(ToolMode mode) {
  switch (mode) {
    case ToolMode::kRunScript: return kRun;
    case ToolMode::kCheckAgent: return kAgent;
    case ToolMode::kCheckSettings: return kSettings;
    case ToolMode::kWatchLog: return kWatch;
    case ToolMode::kHelp:
    case ToolMode::kVersion: return kAll;
  }
  return kAll;
}

const char* FormName(ToolMode mode) {
  switch (mode) {
    case ToolMode::kCheckAgent: return "check-agent";
    case ToolMode::kCheckSettings: return "check-settings";
    case ToolMode::kWatchLog: return "watch-log";
    default: return "a script run";
  }
}

// The name's length as the process counts it: UTF-16 units.
std::size_t Utf16Length(const std::wstring& text) {
  std::size_t units = 0;
  // Past U+FFFF only where wchar_t is wider than UTF-16: a surrogate pair.
  for (wchar_t c : text) units += (static_cast<std::uint32_t>(c) >> 16) != 0 ? 2 : 1;
  return units;
}

// Why the process could not serve this name, or nothing.
std::optional<std::string> ServerNameProblem(const std::wstring& name) {
  if (name.empty()) return std::string("the server name is empty");
  const std::size_t length = Utf16Length(name);
  if (length > static_cast<std::size_t>(kMaxServerNameLength)) {
    return "the server name is " + std::to_string(length) + " characters long; the process takes at most " +
           std::to_string(kMaxServerNameLength) + " (its window class TOLVGWCOMMS:<name> must fit)";
  }
  return std::nullopt;
}

}  // namespace

bool IsToolVerb(const std::wstring& word) {
  return word == kCheckAgent || word == kCheckSettings || word == kWatchLog;
}

std::variant<ToolOptions, UsageError> ParseCommandLine(const std::vector<std::wstring>& arguments) {
  ToolOptions options;
  std::optional<ToolMode> form;  // set by the first word that is not an option
  bool serverGiven = false;
  // Each option used, with the forms it belongs to, checked once the form is known.
  struct Used {
    std::string name;
    unsigned forms;
  };
  std::vector<Used> used;
  const auto bad = [](const std::string& problem) { return UsageError{problem}; };
  bool optionsEnded = false;  // after "--" every word is a name, even one that starts with '-'

  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::wstring& arg = arguments[i];
    if (!optionsEnded && arg == L"--") {
      optionsEnded = true;
      continue;
    }
    const std::string name = Utf8OfWide(arg);
    const auto value = [&]() -> std::optional<std::wstring> {
      if (i + 1 >= arguments.size()) return std::nullopt;
      return arguments[++i];
    };
    const bool isOption = !optionsEnded && (arg == L"/?" || (!arg.empty() && arg[0] == L'-'));
    if (!isOption) {
      // A word: the form, then the server (below).
    } else if (arg == L"--help" || arg == L"-h" || arg == L"/?") {
      options.m_eMode = ToolMode::kHelp;
      return options;
    } else if (arg == L"--version") {
      options.m_eMode = ToolMode::kVersion;
      return options;
    } else if (arg == L"--exe") {
      const auto path = value();
      if (!path || path->empty()) return bad("--exe needs the path of the program to start");
      options.m_sExePath = *path;
      used.push_back({name, kRun});
    } else if (arg == L"--timeout") {
      const auto text = value();
      if (!text) return bad("--timeout needs a number of milliseconds");
      const std::string digits = Utf8OfWide(*text);
      const auto ms = digits.empty() || digits[0] == '-' ? std::nullopt : ParseScriptNumberOfBits(digits, 32);
      if (!ms) return bad("--timeout wants milliseconds from 0 to 4294967295, not: " + digits);
      options.m_nTimeoutMs = static_cast<std::uint32_t>(*ms);
      used.push_back({name, kRun | kWatch});
    } else if (arg == L"--build") {
      const auto text = value();
      if (!text) return bad("--build needs x64 or x86");
      if (*text == L"x64") {
        options.m_eBuild = BuildChoice::kX64;
      } else if (*text == L"x86") {
        options.m_eBuild = BuildChoice::kX86;
      } else {
        return bad("--build wants x64 or x86, not: " + Utf8OfWide(*text));
      }
      used.push_back({name, kAgent});
    } else if (arg == L"--out") {
      const auto path = value();
      if (!path || path->empty()) return bad("--out needs the path of a file");
      options.m_sOutPath = *path;
      used.push_back({name, kWatch});
    } else if (arg == L"--pid") {
      const auto text = value();
      if (!text) return bad("--pid needs a process id");
      const std::string digits = Utf8OfWide(*text);
      const auto pid = digits.empty() || digits[0] == '-' ? std::nullopt : ParseScriptNumberOfBits(digits, 32);
      if (!pid || *pid == 0) return bad("--pid wants a process id from 1 to 4294967295, not: " + digits);
      options.m_nPid = static_cast<std::uint32_t>(*pid);
      used.push_back({name, kWatch});
    } else if (arg == L"--json") {
      options.m_bJson = true;
    } else if (arg == L"--no-mutex") {
      options.m_bMutex = false;
      used.push_back({name, kRun});
    } else if (arg == L"--failure-replies-ok") {
      options.m_bFailureRepliesOk = true;
      used.push_back({name, kRun});
    } else if (arg == L"--interactive") {
      options.m_bInteractive = true;
      used.push_back({name, kRun});
    } else {
      return bad("unknown option: " + name + " (a server name that starts with '-' goes after --)");
    }
    if (isOption) continue;
    if (!form) {
      if (arg == kCheckAgent) {
        form = ToolMode::kCheckAgent;
      } else if (arg == kCheckSettings) {
        form = ToolMode::kCheckSettings;
      } else if (arg == kWatchLog) {
        form = ToolMode::kWatchLog;
      } else {
        if (const auto problem = ServerNameProblem(arg)) return bad(*problem);
        form = ToolMode::kRunScript;
        options.m_sServer = arg;
        serverGiven = true;
      }
    } else if (*form == ToolMode::kWatchLog && !serverGiven) {
      if (const auto problem = ServerNameProblem(arg)) return bad(*problem);
      if (IsToolVerb(arg)) return bad("watch-log wants a server name, not: " + name);
      options.m_sServer = arg;
      serverGiven = true;
    } else if (*form == ToolMode::kRunScript && IsToolVerb(arg)) {
      // NOLINTNEXTLINE(performance-inefficient-string-concatenation): built once, on the way out of the loop
      return bad(name + " comes first, before any server name (a server cannot be named " + name + ")");
    } else {
      return bad("unexpected argument: " + name + (serverGiven ? " (the server is " + Utf8OfWide(options.m_sServer) + ")"
                                                               : std::string(" (") + FormName(*form) + " takes none)"));
    }
  }
  if (!form) return bad("no server name given");
  if (*form == ToolMode::kWatchLog && !serverGiven) return bad("watch-log needs a server name");
  options.m_eMode = *form;
  for (const Used& each : used) {
    if ((each.forms & BitOf(*form)) == 0) return bad(each.name + " does not apply to " + FormName(*form));
  }
  return options;
}

}  // namespace gwconsole
