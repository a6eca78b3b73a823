// gwconsole.exe itself, as scripts and the demo use it: a script on its
// standard input, JSON lines on its standard output, the real process behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console_script.h"
#include "console/exit_codes.h"
#include "console/gw_console.h"
#include "platform/win32.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/tool_run.h"

namespace gwconsole {
namespace {

using e2e::kFailStopExit;
using e2e::kTimeoutMs;
using e2e::UniqueServerName;

// gwconsole.exe of this tree for `server`, with JSON output.
ToolRun Tool(const std::wstring& server) {
  // The server name goes last, after the options. The quotes around the process's path keep a
  // folder with spaces in its name from splitting into several arguments.
  return ToolRun(WindowsPathFromBuildPath(TOLV_GWCONSOLE_EXE),
                 L"--json --exe \"" + e2e::GwCommsExe() + L"\" " + server);
}

// gwconsole.exe of this tree with these arguments before the server name.
ToolRun ToolWith(const std::wstring& options, const std::wstring& server) {
  return ToolRun(WindowsPathFromBuildPath(TOLV_GWCONSOLE_EXE),
                 options + L" --json --exe \"" + e2e::GwCommsExe() + L"\" " + server);
}

// Results on standard output, diagnostics (start, letting go) on standard
// error; the failure replies make the exit code 10 unless they are fine.
TEST(GwConsoleTool, ScriptDrivesTheProcessAndReportsRepliesAsJson) {
 // The same script runs twice, so the option is the one difference between the runs. Both get the
 // same two replies with code 6; the run with --failure-replies-ok exits with 0, the other with
 // kExitFailureReply.
 for (const bool failureRepliesOk : {false, true}) {
  SCOPED_TRACE(failureRepliesOk ? "--failure-replies-ok" : "failure replies count");
  const std::wstring server = UniqueServerName("tool");
  ToolRun tool = ToolWith(failureRepliesOk ? L"--failure-replies-ok" : L"", server);
  ASSERT_TRUE(tool.Started());
  // Three commands go out but two replies are awaited: the ones checked below answer 3 and 7, and
  // none answers the empty 4. The wait stands before "log" so that the process has handled both by
  // the time its log is read, and before "release" so that it is not let go with replies
  // outstanding.
  tool.Write(
      "# an unknown command, an empty one, another unknown one\n"
      "raw 3 0102\n"
      "empty 4\n"
      "raw 7 ff\n"
      "wait-replies 2 20000\n"
      "log\n"
      "release\n"
      "wait-exit 20000\n");
  DWORD status = 0;
  const std::vector<std::string> lines = tool.Finish(status);
  // The lambda is called on the spot and its text stored in the trace, so a failure further down
  // prints the tool's output with it.
  SCOPED_TRACE(testing::Message() << "output:\n" << [&] {
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    return all;
  }());
  EXPECT_EQ(status, failureRepliesOk ? 0u : static_cast<DWORD>(kExitFailureReply));
  ASSERT_EQ(LinesWith(tool.Err(), "{\"started\":").size(), 1u);
  EXPECT_EQ(LinesWith(tool.Err(), "{\"letGo\":").size() + LinesWith(tool.Out(), "{\"letGo\":").size(), 0u)
      << "the script's own wait-exit saw the end";
  // rfind with position 0 can match at the start of the line alone, which makes it a prefix test.
  // A new kind of result on standard output has to be added to this list, or a script that
  // produces it fails here.
  for (const std::string& line : tool.Out()) {
    EXPECT_TRUE(line.rfind("{\"reply\":", 0) == 0 || line.rfind("{\"sent\":", 0) == 0 ||
                line.rfind("{\"log\":", 0) == 0 || line.rfind("{\"mutex\":", 0) == 0 ||
                line.rfind("{\"exitCode\":", 0) == 0)
        << "not a result on standard output: " << line;
  }
  // The exit code after a stop through the mutex is printed signed and said to carry no meaning.
  EXPECT_EQ(LinesWith(tool.Out(), "{\"exitCode\":").size(), 1u);
  // The closing brace is part of the text sought, so "meaningful" has to be the last field of the
  // exit code's line.
  EXPECT_EQ(LinesWith(tool.Out(), ",\"meaningful\":false}").size(), 1u);

  const std::vector<std::string> replies = LinesWith(tool.Out(), "{\"reply\":");
  // This has to stop the test on a wrong count: the loop below uses the index of a reply to index
  // the two entries of answers. It also fixes the order, the reply to 3 before the reply to 7.
  ASSERT_EQ(replies.size(), 2u);
  const char* answers[] = {"\"answers\":3,", "\"answers\":7,"};
  for (std::size_t i = 0; i < replies.size(); ++i) {
    SCOPED_TRACE(replies[i]);
    EXPECT_TRUE(Has(replies[i], answers[i]));
    EXPECT_TRUE(Has(replies[i], "\"code\":6,"));
    EXPECT_TRUE(Has(replies[i], "\"cbData\":0,"));
    EXPECT_TRUE(Has(replies[i], "\"lpDataNull\":true"));
    EXPECT_TRUE(Has(replies[i], "\"fromProcessWindow\":true"));
  }
  // The argument 0102 is two bytes in hex, hence data size 2 in the process's own log.
  EXPECT_EQ(LinesWith(lines, "{\"log\":\"4: Received command 3 data size 2\"}").size(), 1u);
  EXPECT_EQ(LinesWith(lines, "Got command for server UNKNOWN (7)").size(), 1u);
  EXPECT_EQ(LinesWith(lines, "{\"mutex\":\"released\"}").size(), 1u);
  EXPECT_TRUE(LinesWith(lines, "{\"error\"").empty());
 }
}

// The whole script is checked first: every bad line is named with its
// number on standard error, and no process is started.
TEST(GwConsoleTool, BadScriptLinesAreReportedByLineAndNothingStarts) {
  const std::wstring server = UniqueServerName("toolbad");
  ToolRun tool = Tool(server);
  ASSERT_TRUE(tool.Started());
  tool.Write(
      "raw 3 01\n"
      "frobnicate\n"
      "raw notanumber 00\n"
      "raw 3 0g\n"
      "browse-pcs colour=blue\n"
      "browse-pcs text1=\"unclosed\n"
      "raw 99999999999 00\n"
      "ip-ranges code=0x100000000\n"
      "browse-departments value=18446744073709551616\n"
      "menu 65536\n"
      "log now\n"
      "burst 2 3\n"
      "release\n"
      "wait-exit 20000\n");
  DWORD status = 0;
  const std::vector<std::string> lines = tool.Finish(status);
  SCOPED_TRACE(Joined(lines));
  EXPECT_EQ(status, static_cast<DWORD>(kExitScriptInvalid));
  EXPECT_TRUE(tool.Out().empty());
  const std::vector<std::string> errors = LinesWith(tool.Err(), "{\"error\":\"line ");
  ASSERT_EQ(errors.size(), 11u);
  const char* named[] = {"frobnicate",
                         "notanumber",
                         "0g",
                         "colour",
                         "unclosed",
                         "99999999999",
                         "code=0x100000000",
                         "value=18446744073709551616",
                         "65536",
                         "log takes no arguments",
                         "burst without HEX would send cbData 0"};
  for (std::size_t i = 0; i < errors.size(); ++i) {
    SCOPED_TRACE(errors[i]);
    EXPECT_TRUE(Has(errors[i], "\"line\":" + std::to_string(i + 2) + "}"));
    EXPECT_TRUE(Has(errors[i], named[i]));
  }
  EXPECT_TRUE(LinesWith(lines, "{\"started\":").empty());
  // The window is looked up by its class, which contains the server name; the null title matches
  // any title. The name is unique to this test, so a window left by another test is not mistaken
  // for this one.
  EXPECT_EQ(FindWindowW((L"TOLVGWCOMMS:" + server).c_str(), nullptr), nullptr) << "a process was started";
}

// An error while the script runs stops it there: nothing after it is sent.
TEST(GwConsoleTool, AnErrorWhileTheScriptRunsStopsIt) {
  // Both scripts end in a valid "raw 3 01" that must not be reached; a "sent" line would give it
  // away. In the first nothing has been sent before the wait, so it runs out at 0 of 1 replies. In
  // the second the first release gives the mutex up, and the second finds it no longer held.
  const struct {
    const char* name;
    const char* script;
    DWORD status;
    const char* error;
  } cases[] = {
      {"a wait that runs out", "wait-replies 1 200\nraw 3 01\n", kExitTimedOut, "wait-replies: 0 of 1 replies in 200 ms"},
      {"a mutex released twice", "release\nrelease\nraw 3 01\n", kExitScriptFailed, "the close mutex is not held"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ToolRun tool = Tool(UniqueServerName("toolstop"));
    ASSERT_TRUE(tool.Started());
    tool.Write(c.script);
    DWORD status = 0;
    const std::vector<std::string> lines = tool.Finish(status);
    SCOPED_TRACE(Joined(lines));
    EXPECT_EQ(status, c.status);
    const std::vector<std::string> errors = LinesWith(tool.Err(), "{\"error\":");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(Has(errors[0], c.error));
    EXPECT_TRUE(LinesWith(lines, "{\"sent\":").empty()) << "the script went on after its error";
  }
}

// Win32 errors carry the system's text, not the number alone.
TEST(GwConsoleTool, AProgramThatCannotStartIsNamedWithTheSystemsMessage) {
  // Without --json the error comes as plain text, which is why the checks below look for "error: "
  // and not for a JSON object.
  ToolRun tool(WindowsPathFromBuildPath(TOLV_GWCONSOLE_EXE), L"--exe C:\\nothere\\nothere.exe GW");
  ASSERT_TRUE(tool.Started());
  DWORD status = 0;
  tool.Finish(status);
  SCOPED_TRACE(Joined(tool.Err()));
  EXPECT_EQ(status, static_cast<DWORD>(kExitNoProcess));
  ASSERT_EQ(tool.Err().size(), 1u);
  const std::string& line = tool.Err()[0];
  EXPECT_EQ(line.rfind("error: cannot start C:\\nothere\\nothere.exe, error ", 0), 0u);
  // "error 3 (<the system's text>)": some text in the brackets.
  const std::size_t open = line.find(" (");
  ASSERT_NE(open, std::string::npos);
  // open is the index of the blank before the bracket. Empty brackets would end the line at open +
  // 3 characters, and one character between them at open + 4, so this asks for at least two
  // characters of text.
  EXPECT_GT(line.size(), open + 4);
  EXPECT_EQ(line.back(), ')');
}

TEST(GwConsoleTool, VersionIsTheReleasesVersion) {
  ToolRun tool(WindowsPathFromBuildPath(TOLV_GWCONSOLE_EXE), L"--version");
  ASSERT_TRUE(tool.Started());
  // A start value that is no expected exit code, so the 0 checked below has to come from Finish.
  DWORD status = 0xDEADBEEF;
  tool.Finish(status);
  EXPECT_EQ(status, 0u);
  // Comparing the whole list also fails on a second line of output, not just on a wrong version.
  EXPECT_EQ(tool.Out(), std::vector<std::string>{std::string("gwconsole ") + TOLV_EXPECTED_VERSION});
}

// With --interactive the lines run as they arrive, so the process is up while the test still holds
// the script open. That gives it time to open the process from outside before "quit" is written;
// afterwards there might be no window left to find it by.
TEST(GwConsoleTool, ConsoleAtTheEndOfItsScriptStopsTheProcess) {
  const std::wstring server = UniqueServerName("toolquit");
  ToolRun tool = ToolWith(L"--interactive", server);
  ASSERT_TRUE(tool.Started());
  tool.Write("raw 3 01\nwait-replies 1 20000\n");
  // Take hold of the process while the tool still runs.
  const HWND window = e2e::WaitForProcessWindow(server);
  ASSERT_NE(window, nullptr);
  // The open handle keeps the process object alive after the process ends, so the wait and the
  // exit code below still refer to this process.
  const UniqueHandle process = e2e::OpenWindowProcess(window);
  ASSERT_TRUE(process);

  tool.Write("quit\n");  // no release: gwconsole lets go by itself
  DWORD status = 0;
  const std::vector<std::string> lines = tool.Finish(status);
  EXPECT_EQ(status, static_cast<DWORD>(kExitFailureReply));  // command 3 has no handler
  EXPECT_EQ(LinesWith(lines, "{\"reply\":").size(), 1u);
  ASSERT_EQ(WaitForSingleObject(process.Get(), kTimeoutMs), WAIT_OBJECT_0) << "the process outlived its console";
  DWORD code = 0;
  // Asked after the wait has succeeded, because a process that still runs would yield STILL_ACTIVE
  // here. Any code but the fail-stop one is accepted.
  ASSERT_TRUE(GetExitCodeProcess(process.Get(), &code));
  EXPECT_NE(code, kFailStopExit);
}

// Each script command on a line of its own, the options, and the exit codes.
TEST(GwConsoleTool, HelpListsEveryScriptCommandTheOptionsAndTheExitCodes) {
  ToolRun tool(WindowsPathFromBuildPath(TOLV_GWCONSOLE_EXE), L"--help");
  ASSERT_TRUE(tool.Started());
  DWORD status = 0xDEADBEEF;
  const std::vector<std::string> lines = tool.Finish(status);
  SCOPED_TRACE(Joined(lines));
  EXPECT_EQ(status, 0u);
  // The commands come from the table itself, so one added there without its help line fails here
  // with no change to this test.
  for (const ScriptCommand& command : ScriptCommands()) {
    SCOPED_TRACE(command.m_sVerb);
    // The blank after the verb keeps a longer verb with the same beginning from being counted. The
    // match is tied to the start of the line, as a verb may also occur inside other help text.
    const std::string start = std::string("  ") + command.m_sVerb + " ";
    std::vector<std::string> found;
    for (const auto& line : lines) {
      if (line.rfind(start, 0) == 0) found.push_back(line);
    }
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(Has(found[0], command.m_sSummary));
  }
  // This list is kept by hand, unlike the two tables, so a new option is checked once it is added
  // here. The two leading blanks keep the usage forms out of the count, where an option follows a
  // bracket, as in "[--pid N]".
  for (const char* option :
       {"  --exe PATH ", "  --timeout MS ", "  --json ", "  --no-mutex ", "  --failure-replies-ok ",
        "  --interactive ", "  --build B ", "  --pid N ", "  --out FILE ", "  --help ", "  --version "}) {
    EXPECT_EQ(LinesWith(lines, option).size(), 1u) << option;
  }
  for (const ExitCodeMeaning& each : ExitCodeTable()) {
    // The blanks on both sides delimit the number: a search for code 2 does not find the line of
    // code 12.
    const std::string line = "  " + std::to_string(each.m_eCode) + "  " + each.m_sMeaning;
    EXPECT_EQ(LinesWith(lines, line).size(), 1u) << "exit code line '" << line << "'";
  }
  for (const char* form : {"gwconsole [--json] check-agent [--build x64|x86]", "gwconsole [--json] check-settings",
                           "watch-log SERVER [--pid N] [--out FILE]"}) {
    EXPECT_EQ(LinesWith(lines, form).size(), 1u) << form;
  }
}

// A usage error names the argument at fault, then the usage, on standard error.
TEST(GwConsoleTool, BadArgumentsAreNamedThenTheUsageAndExitWith2) {
  // The first plain argument is taken as the server name or the command, so in "ONE TWO" it is TWO
  // that is reported, and in "check-agent check-agent" the second one. "--exe" stands last and so
  // has no value to take.
  const struct {
    const wchar_t* arguments;
    const char* named;
  } cases[] = {
      {L"", "no server name given"},
      {L"--frobnicate SERVER", "unknown option: --frobnicate"},
      {L"--timeout notanumber SERVER", "not: notanumber"},
      {L"ONE TWO", "unexpected argument: TWO"},
      {L"SERVER check-agent", "check-agent comes first"},
      {L"check-agent check-agent", "unexpected argument: check-agent"},
      {L"--exe", "--exe needs the path"},
      {L"check-agent --build arm", "--build wants x64 or x86, not: arm"},
      {L"watch-log", "watch-log needs a server name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Printable(c.arguments));
    ToolRun tool(WindowsPathFromBuildPath(TOLV_GWCONSOLE_EXE), c.arguments);
    ASSERT_TRUE(tool.Started());
    DWORD status = 0xDEADBEEF;
    tool.Finish(status);
    const std::vector<std::string>& errors = tool.Err();
    // The number is written out here, so renumbering the exit code in the table fails this test.
    EXPECT_EQ(status, 2u) << Joined(errors);
    EXPECT_TRUE(tool.Out().empty()) << Joined(tool.Out());
    // Needed before errors[0] and errors[1] are read: the message comes first and the usage
    // directly after it.
    ASSERT_GE(errors.size(), 2u);
    EXPECT_EQ(errors[0].rfind("gwconsole: ", 0), 0u) << errors[0];
    EXPECT_TRUE(Has(errors[0], c.named)) << errors[0];
    EXPECT_EQ(errors[1].rfind("usage: gwconsole ", 0), 0u) << errors[1];
    EXPECT_EQ(LinesWith(errors, "gwconsole --help describes").size(), 1u);
  }
}

}  // namespace
}  // namespace gwconsole
