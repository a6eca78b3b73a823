// The script language of gwconsole: one command a line, driving a
// GatewayConsole and printing what comes back.
//
// The commands, their arguments and a line on each are the table
// ScriptCommands() below; `gwconsole --help` prints it.
//
// Numbers are decimal or 0x-hex; -N is taken modulo 2^32 (or 2^64). Values
// are UTF-8 and run to the next blank, or are written "in quotes" with \" and
// \\ as escapes. Blank lines and lines starting with # are skipped. Replies
// are printed as they arrive, one line each: readable by default, JSON with
// json output on.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/gw_console.h"
#include "console/script_reader.h"

namespace gwconsole {

class ConsoleScript {
 public:
  using Output = std::function<void(const std::string& line)>;

  ConsoleScript(GatewayConsole& console, Output output, bool json, DWORD defaultTimeoutMs);

  // Runs one line. False once the script is to end (quit).
  bool Execute(const std::string& line);
  // Prints the replies that came since the last call.
  void PrintNewReplies();
  // 0 while every line succeeded; 1 after a bad line or a wait that ran out.
  int Status() const { return m_nStatus; }

 private:
  bool Fail(const std::string& message);
  bool SendAndReport(std::uint32_t number, const std::vector<std::uint8_t>& payload);

  GatewayConsole& m_console;
  Output m_output;
  bool m_bJson;
  DWORD m_nDefaultTimeoutMs;
  std::size_t m_nPrinted = 0;  // replies printed so far
  std::size_t m_nWaited = 0;   // replies counted by wait-replies so far
  int m_nStatus = 0;
};

// One script command as --help lists it. Execute takes only the verbs listed
// here.
struct ScriptCommand {
  const char* m_sVerb;
  const char* m_sArguments;  // synopsis, empty when it takes none
  const char* m_sSummary;    // one line
};
const std::vector<ScriptCommand>& ScriptCommands();

// One reply as a readable line, and as one JSON object on one line.
std::string DescribeReply(std::size_t index, const ConsoleReply& reply, HWND processWindow);
std::string ReplyToJson(std::size_t index, const ConsoleReply& reply, HWND processWindow);

std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);
std::string JsonString(const std::string& utf8);

}  // namespace gwconsole
