// The script language of gwconsole: one command a line, driving a
// GatewayConsole and printing what comes back.
//
// The commands, their arguments and a line on each are the table
// ScriptCommands() below; `gwconsole --help` prints it.
//
// Numbers are decimal or 0x-hex and must fit their field (32 bits, value 64,
// menu ID 16); -N is taken modulo 2^bits. Values
// are UTF-8 and run to the next blank, or are written "in quotes" with \" and
// \\ as escapes. Blank lines and lines starting with # are skipped. Replies
// are printed as they arrive, one line each: readable by default, JSON with
// json output on.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "console/exit_codes.h"
#include "console/gw_console.h"
#include "console/json_text.h"
#include "console/script_reader.h"

namespace gwconsole {

// One script command as --help lists it. Execute takes only the verbs listed
// here.
struct ScriptCommand {
  const char* m_sVerb;
  const char* m_sArguments;  // synopsis, empty when it takes none
  const char* m_sSummary;    // one line
};
const std::vector<ScriptCommand>& ScriptCommands();

// How a script runs: output form, the wait of waits given no MS, and
// whether failure replies (code 6) leave the exit code alone.
struct ScriptOptions {
  bool m_bJson = false;
  DWORD m_nDefaultTimeoutMs = 10000;
  bool m_bFailureRepliesOk = false;
};

class ConsoleScript {
 public:
  using Output = std::function<void(const std::string& line)>;

  // Results go to `output`, errors to `errors`.
  ConsoleScript(GatewayConsole& console, Output output, Output errors, ScriptOptions options);

  // Checks one line without doing anything: what is wrong with it, or
  // nullopt when it would run.
  std::optional<std::string> Check(const std::string& line);
  // Runs one line. False once the script is to end: quit, or an error, which
  // is reported with its line number.
  bool Execute(const std::string& line, std::size_t lineNumber);
  // Prints the replies that came since the last call.
  void PrintNewReplies();
  // The exit code the run has earned so far (console/exit_codes.h): that of
  // the first error; else kExitFailureReply after a failure reply unless
  // those are fine; else kExitOk.
  int Status() const;

 private:
  friend const std::vector<ScriptCommand>& ScriptCommands();

  // A line of a verb that is no gateway command: its words, and the
  // arguments read from them.
  struct ControlLine {
    const std::vector<std::string>& m_words;
    const std::string& m_line;
    bool m_bJson;
    std::vector<std::uint64_t> m_vNumbers;
    std::vector<std::uint8_t> m_vBytes;
  };
  // One row per such verb: its --help line and what runs it. A verb that
  // takes no arguments is refused with some, and does nothing when checked.
  struct ControlVerb {
    const char* m_pVerb;
    const char* m_pArguments;
    const char* m_pSummary;
    bool m_bNoArguments;
    bool (ConsoleScript::*m_pRun)(ControlLine& line);
  };
  static const std::vector<ControlVerb>& ControlVerbs();

  bool Step(const std::string& line);
  bool Positional(ControlLine& line, std::initializer_list<unsigned> widths, bool hexLast);
  bool HexArgument(ControlLine& line, std::size_t index);
  bool RunRaw(ControlLine& line);
  bool RunEmpty(ControlLine& line);
  bool RunBurst(ControlLine& line);
  bool RunWaitReplies(ControlLine& line);
  bool RunPump(ControlLine& line);
  bool RunLog(ControlLine& line);
  bool RunVisible(ControlLine& line);
  bool RunMutex(ControlLine& line);
  bool RunMenu(ControlLine& line);
  bool RunWaitExit(ControlLine& line);
  bool RunQuit(ControlLine& line);
  // Notes the error and returns false (the script stops).
  bool Fail(const std::string& message, int status = kExitScriptFailed);
  bool SendAndReport(std::uint32_t number, const std::vector<std::uint8_t>& payload);
  // The errors of a process that has ended (kExitProcessEnded, how it ended
  // said) and of Ctrl+C (kExitStoppedByCtrlC); true when neither happened.
  bool StillRunning(const std::string& what);
  bool NotStopped();
  void PrintUnexpected();

  GatewayConsole& m_console;
  Output m_output;
  Output m_errors;
  ScriptOptions m_options;
  bool m_bCheckOnly = false;
  std::optional<std::string> m_oError;  // of the line being stepped
  bool m_bStoppedByMutex = false;       // released or abandoned by the script
  std::size_t m_nPrinted = 0;  // replies printed so far
  std::size_t m_nUnexpectedPrinted = 0;
  std::size_t m_nWaited = 0;   // replies counted by wait-replies so far
  std::size_t m_nFailureReplies = 0;
  int m_nStatus = kExitOk;
};

// "bad number: WORD (wants BITS bits: ...)", for a number that does not fit.
std::string BadNumber(const std::string& word, unsigned bits);


// One reply as a readable line, and as one JSON object on one line.
std::string DescribeReply(std::size_t index, const ConsoleReply& reply, HWND processWindow);
std::string ReplyToJson(std::size_t index, const ConsoleReply& reply, HWND processWindow);

// How a process ended, from its exit code: "exit code 0x00000001 (1)", with
// the fail-stop named.
std::string DescribeExitCode(DWORD code);

std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);

}  // namespace gwconsole
