// gwconsole watch-log against a program that keeps its log as the process
// does (tests/standins/log_writer.exe): 5,000 lines with a Clear Log in the
// middle and a burst of more lines than the log keeps, each told once, the
// burst's lost lines told as a gap; its end on Ctrl+C; and against the real
// process, whose end it reports.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "console/exit_codes.h"
#include "console/gw_console.h"
#include "platform/win32.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/tool_run.h"
#include "tests/support/wide_text.h"

namespace gwconsole {
namespace {

using e2e::kTimeoutMs;
using e2e::UniqueServerName;

const std::wstring& LogWriterExe() {
  static const std::wstring path = WindowsPathFromBuildPath(TOLV_LOG_WRITER_EXE);
  return path;
}

std::wstring TempFile(const std::wstring& name) {
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  const std::wstring path = std::wstring(folder) + name;
  DeleteFileW(path.c_str());
  return path;
}

std::string ReadWhole(const std::wstring& path) {
  const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return {};
  std::string text;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  return text;
}

bool WaitForFileToHold(const std::wstring& path, const std::string& part, DWORD timeoutMs) {
  for (const ULONGLONG deadline = GetTickCount64() + timeoutMs; GetTickCount64() < deadline; Sleep(50)) {
    if (ReadWhole(path).find(part) != std::string::npos) return true;
  }
  return false;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// The number after `key` in a JSON line, -1 without one.
std::int64_t NumberAfter(const std::string& line, const std::string& key) {
  const std::size_t at = line.find(key);
  if (at == std::string::npos) return -1;
  return std::stoll(line.substr(at + key.size()));
}

// The capture's first and last lines, its header and trailer, taken off
// `lines`; each empty when it is not there.
struct Frame {
  std::string header, trailer;
};
Frame TakeFrame(std::vector<std::string>& lines, const std::string& headerStart, const std::string& trailerStart) {
  Frame frame;
  if (!lines.empty() && lines.front().rfind(headerStart, 0) == 0) {
    frame.header = lines.front();
    lines.erase(lines.begin());
  }
  if (!lines.empty() && lines.back().rfind(trailerStart, 0) == 0) {
    frame.trailer = lines.back();
    lines.pop_back();
  }
  return frame;
}

class LogWriter {
 public:
  explicit LogWriter(const std::wstring& server) : m_console(server) {}
  bool Start() { return m_console.Start(LogWriterExe()) && m_console.WaitForWindow(kTimeoutMs) != nullptr; }
  void Order(std::uint32_t order, std::uint32_t count = 0) {
    ASSERT_EQ(m_console.SendCommand(order, &count, sizeof count), 1);
  }
  void Paced(std::uint32_t lines) {
    Order(1, lines);
    ++m_nRuns;
  }
  void Clear() { Order(2); }
  void Burst(std::uint32_t lines) {
    Order(3, lines);
    ++m_nRuns;
  }
  // From now on its list box takes `ms` to answer each read from outside.
  void Slow(std::uint32_t ms) { Order(4, ms); }
  void Exit() { ASSERT_TRUE(m_console.PostMenuCommand(105)); }
  DWORD Pid() const { return m_console.ProcessId(); }
  GatewayConsole& Console() { return m_console; }
  // The orders so far that wrote lines: each paced or burst order is a run,
  // numbered in its lines' text ("paced <run> line <k>").
  std::uint32_t Runs() const { return m_nRuns; }

 private:
  GatewayConsole m_console;
  std::uint32_t m_nRuns = 0;
};

// `total` paced lines in runs of fewer than the log keeps, each run told
// whole before the next begins: the writer never gets a full log ahead of
// the watcher, however slowly a loaded machine lets watch-log read.
constexpr std::uint32_t kPacedRun = 250;
void PacedAndSeen(LogWriter& writer, std::uint32_t total, const std::wstring& out, DWORD wait) {
  for (std::uint32_t left = total; left > 0;) {
    const std::uint32_t lines = left < kPacedRun ? left : kPacedRun;
    writer.Paced(lines);
    const std::uint32_t run = writer.Runs();
    ASSERT_TRUE(WaitForFileToHold(out, "paced " + std::to_string(run) + " line " + std::to_string(lines) + "\"", wait))
        << "run " << run << " not told";
    left -= lines;
  }
}

// 1 + 2,000 lines, Clear Log, 1,500 lines, a burst of 800 (300 more than
// the log keeps), 699 lines: 5,000 in all. Every line told exactly once in
// order, the 300 the burst pushed out told as one gap, the clear told.
TEST(WatchLog, FollowsFiveThousandLinesAcrossAClearTheCapAndABurst) {
  const std::wstring server = UniqueServerName("watch");
  LogWriter writer(server);
  ASSERT_TRUE(writer.Start());
  const std::wstring out = TempFile(L"tolv-watch-" + server + L".txt");
  ToolRun tool(WindowsPathFromBuildPath(TOLV_GWCONSOLE_EXE), L"--json watch-log " + server + L" --out \"" + out + L"\"");
  ASSERT_TRUE(tool.Started());
  const DWORD wait = 6 * kTimeoutMs;
  ASSERT_TRUE(WaitForFileToHold(out, "log writer ready", wait)) << "watch-log never attached";
  PacedAndSeen(writer, 2000, out, wait);
  writer.Clear();
  PacedAndSeen(writer, 1500, out, wait);
  // At once, without pumping: the watcher cannot read until it is done, and
  // the log keeps only its last 500 lines.
  writer.Burst(800);
  const std::uint32_t burst = writer.Runs();
  ASSERT_TRUE(WaitForFileToHold(out, "burst " + std::to_string(burst) + " line 800\"", wait));
  PacedAndSeen(writer, 699, out, wait);
  writer.Exit();
  DWORD status = 0xDEADBEEF;
  tool.Finish(status);
  SCOPED_TRACE(Joined(tool.Err()));
  EXPECT_EQ(status, 0u);

  // Which process it followed, and how that ended.
  ASSERT_FALSE(tool.Err().empty());
  EXPECT_EQ(tool.Err()[0].rfind("{\"watching\":" + std::to_string(writer.Pid()) + ",\"image\":\"", 0), 0u)
      << tool.Err()[0];
  EXPECT_TRUE(Has(tool.Err()[0], "log_writer.exe\""));
  EXPECT_EQ(LinesWith(tool.Err(), "{\"ended\":\"process ended\",\"exitCode\":0}").size(), 1u);

  std::vector<std::string> lines = Lines(ReadWhole(out));
  // Framed by what it followed and how that ended: a program that is not
  // the process is said so in the file too.
  const Frame frame = TakeFrame(lines, "{\"header\":", "{\"trailer\":");
  EXPECT_TRUE(Has(frame.header, "\"pid\":" + std::to_string(writer.Pid()) + ",")) << frame.header;
  EXPECT_TRUE(Has(frame.header, "\"server\":\"" + Printable(server) + "\"")) << frame.header;
  EXPECT_TRUE(Has(frame.header, "log_writer.exe\"")) << frame.header;
  EXPECT_TRUE(Has(frame.header, "\"started\":\"")) << frame.header;
  EXPECT_TRUE(Has(frame.header, "\"notTheProcess\":true")) << frame.header;
  EXPECT_TRUE(Has(frame.trailer, "\"ended\":\"process ended\"")) << frame.trailer;
  EXPECT_TRUE(Has(frame.trailer, "\"lastLine\":2999,\"lastText\":\"2999: paced ")) << frame.trailer;
  EXPECT_TRUE(Has(frame.trailer, "\"linesMayBeMissing\":true")) << frame.trailer;
  int epoch = 0;
  std::int64_t next = 1;  // the number expected next in this epoch
  std::vector<std::string> events;
  std::size_t told = 0, unseen = 0;
  std::string lastSeen;
  for (const std::string& line : lines) {
    ASSERT_EQ(line.rfind("{\"seen\":\"", 0), 0u) << line;
    const std::string seen = line.substr(9, 23);
    EXPECT_GE(seen, lastSeen) << "times run backwards: " << line;
    lastSeen = seen;
    if (Has(line, "\"cleared\":")) {
      EXPECT_EQ(NumberAfter(line, "\"afterLine\":"), next - 1);
      events.push_back("clear");
      ++epoch;
      next = 1;
    } else if (Has(line, "\"gap\":")) {
      EXPECT_EQ(NumberAfter(line, "\"from\":"), next) << line;
      const std::int64_t to = NumberAfter(line, "\"to\":");
      events.push_back("gap " + std::to_string(next) + "-" + std::to_string(to));
      unseen += static_cast<std::size_t>(to - next + 1);
      next = to + 1;
    } else {
      ASSERT_EQ(NumberAfter(line, "\"number\":"), next) << "a line twice, or one skipped without a gap: " << line;
      EXPECT_TRUE(Has(line, "\"line\":\"" + std::to_string(next) + ": ")) << line;
      ++next;
      ++told;
    }
  }
  // Epoch 0: the ready line and 2,000 paced; epoch 1: 1,500 paced, the
  // burst (lines 1,501 to 2,300, of which the log kept 1,801 on) and 699.
  EXPECT_EQ(epoch, 1);
  EXPECT_EQ(events, (std::vector<std::string>{"clear", "gap 1501-1800"}));
  EXPECT_EQ(told + unseen, 5000u);
  EXPECT_EQ(unseen, 300u);
  EXPECT_EQ(next - 1, 2999);
  DeleteFileW(out.c_str());
}

// Ctrl+C in its console while the lines still come: it stops following,
// says so with the last line it wrote, exits 0, and leaves the process
// running; the file holds every line up to that one, each whole and once.
TEST(WatchLog, EndsOnCtrlCWithTheFileCompleteUpToTheLastLineItTold) {
  const std::wstring server = UniqueServerName("watchctrlc");
  LogWriter writer(server);
  ASSERT_TRUE(writer.Start());
  const std::wstring out = TempFile(L"tolv-watch-" + server + L".txt");
  // A console of its own, so that Ctrl+C there reaches nothing else.
  ToolRun tool(WindowsPathFromBuildPath(TOLV_GWCONSOLE_EXE), L"watch-log " + server + L" --out \"" + out + L"\"",
               CREATE_NEW_CONSOLE);
  ASSERT_TRUE(tool.Started());
  const DWORD wait = 6 * kTimeoutMs;
  ASSERT_TRUE(WaitForFileToHold(out, "1: log writer ready", wait)) << "watch-log never attached";
  writer.Paced(3000);
  ASSERT_TRUE(WaitForFileToHold(out, "paced 1 line 200\r\n", wait));
  ASSERT_EQ(PressCtrlC(tool.ProcessId()), 0u);
  DWORD status = 0xDEADBEEF;
  tool.Finish(status);
  SCOPED_TRACE(Joined(tool.Err()));
  EXPECT_EQ(status, static_cast<DWORD>(kExitOk));
  // The process goes on: only the watch ended.
  const UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, writer.Pid()));
  ASSERT_TRUE(process);
  EXPECT_EQ(WaitForSingleObject(process.Get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));

  const std::vector<std::string> stops = LinesWith(tool.Err(), "watch-log: stopped by Ctrl+C after line ");
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_TRUE(LinesWith(tool.Err(), " ended with exit code ").empty());
  const std::int64_t last = NumberAfter(stops[0], "after line ");
  const std::string text = ReadWhole(out);
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << "the last line was cut short";
  std::vector<std::string> lines = Lines(text);
  const Frame frame = TakeFrame(
      lines, "--- watch-log of server " + Printable(server) + ": pid " + std::to_string(writer.Pid()) + " (",
      "--- end of watch-log at ");
  EXPECT_TRUE(Has(frame.header, "log_writer.exe), window 0x")) << frame.header;
  EXPECT_TRUE(Has(frame.header, "NOTE: this program is not TolvGWComms.exe")) << frame.header;
  EXPECT_TRUE(Has(frame.trailer, ": stopped by Ctrl+C; last line seen: " + std::to_string(last) + ": paced 1 line "))
      << frame.trailer;
  EXPECT_FALSE(Has(frame.trailer, "may be missing")) << frame.trailer;
  // Every line up to the last one told, each once and in order; on a
  // loaded machine the writer may outrun the watcher, and the lines that
  // left the log meanwhile are told as a gap, never skipped.
  std::int64_t next = 1, lastTold = 0;
  for (const std::string& line : lines) {
    ASSERT_GT(line.size(), 25u) << line;
    const std::string body = line.substr(25);
    if (body.rfind("--- gap: lines ", 0) == 0) {
      EXPECT_EQ(NumberAfter(body, "lines "), next) << line;
      next = NumberAfter(body, " to ") + 1;
      continue;
    }
    const std::string number = std::to_string(next) + ": ";
    ASSERT_EQ(body.substr(0, number.size()), number) << "a line twice, or one skipped without a gap: " << line;
    if (next > 1) {
      EXPECT_EQ(body.substr(number.size()), "paced 1 line " + std::to_string(next - 1)) << line;
    }
    lastTold = next++;
  }
  // The stop names the last line told; a gap found after it may follow it.
  EXPECT_EQ(lastTold, last) << "the file's last line is not the one the stop names";
  writer.Exit();
  DeleteFileW(out.c_str());
}

// Two windows of the class: which process is meant is unknown, so none is
// followed unless --pid names one; no window at all: said as well, and no
// --out file is made.
TEST(WatchLog, AttachesOnlyWhenExactlyOneWindowOfTheClassExistsOrThePidNamesOne) {
  const std::wstring server = UniqueServerName("watchtwo");
  {
    const std::wstring out = TempFile(L"tolv-watch-" + server + L"-none.txt");
    ToolRun tool(WindowsPathFromBuildPath(TOLV_GWCONSOLE_EXE),
                 L"--timeout 300 watch-log " + server + L" --out \"" + out + L"\"");
    ASSERT_TRUE(tool.Started());
    DWORD status = 0;
    tool.Finish(status);
    EXPECT_EQ(status, static_cast<DWORD>(kExitNotOneWindow));
    EXPECT_EQ(LinesWith(tool.Err(), "error: no window of class TOLVGWCOMMS:").size(), 1u) << Joined(tool.Err());
    EXPECT_EQ(GetFileAttributesW(out.c_str()), INVALID_FILE_ATTRIBUTES) << "a file was made with nothing to follow";
  }
  LogWriter first(server), second(server);
  ASSERT_TRUE(first.Start());
  ASSERT_TRUE(second.Start());
  {
    ToolRun tool(WindowsPathFromBuildPath(TOLV_GWCONSOLE_EXE), L"watch-log " + server);
    ASSERT_TRUE(tool.Started());
    DWORD status = 0;
    tool.Finish(status);
    SCOPED_TRACE(Joined(tool.Err()));
    EXPECT_EQ(status, static_cast<DWORD>(kExitNotOneWindow));
    EXPECT_EQ(LinesWith(tool.Err(), "2 windows of class").size(), 1u);
    EXPECT_EQ(LinesWith(tool.Err(), "(--pid names one)").size(), 1u);
    EXPECT_EQ(LinesWith(tool.Err(), std::to_string(first.Pid())).size(), 1u);
    EXPECT_EQ(LinesWith(tool.Err(), std::to_string(second.Pid())).size(), 1u);
    EXPECT_TRUE(tool.Out().empty());
  }
  // --pid: that process's window, named on standard output's first line,
  // which also says that this program is not the gateway comms process.
  ToolRun tool(WindowsPathFromBuildPath(TOLV_GWCONSOLE_EXE),
               L"watch-log " + server + L" --pid " + std::to_wstring(second.Pid()));
  ASSERT_TRUE(tool.Started());
  ASSERT_TRUE(tool.WaitForOutput("1: log writer ready", 6 * kTimeoutMs));
  second.Exit();
  DWORD status = 0;
  tool.Finish(status);
  SCOPED_TRACE(Joined(tool.Out()) + Joined(tool.Err()));
  EXPECT_EQ(status, static_cast<DWORD>(kExitOk));
  ASSERT_FALSE(tool.Out().empty());
  EXPECT_EQ(tool.Out()[0].rfind(
                "--- watch-log of server " + Printable(server) + ": pid " + std::to_string(second.Pid()) + " (", 0),
            0u);
  // Told to follow this pid, it is not said to be another program.
  EXPECT_FALSE(Has(tool.Out()[0], "NOTE")) << tool.Out()[0];
  EXPECT_EQ(LinesWith(tool.Err(), " ended with exit code ").size(), 1u);
  first.Exit();

  // Without --pid the one window left is followed, and its program, not the
  // process, is said on standard output's first line.
  LogWriter third(server);
  ASSERT_TRUE(third.Start());
  ToolRun alone(WindowsPathFromBuildPath(TOLV_GWCONSOLE_EXE), L"watch-log " + server);
  ASSERT_TRUE(alone.Started());
  ASSERT_TRUE(alone.WaitForOutput("1: log writer ready", 6 * kTimeoutMs));
  third.Exit();
  alone.Finish(status);
  ASSERT_FALSE(alone.Out().empty());
  EXPECT_TRUE(Has(alone.Out()[0], "pid " + std::to_string(third.Pid()) + " (")) << alone.Out()[0];
  EXPECT_TRUE(Has(alone.Out()[0], "NOTE: this program is not TolvGWComms.exe")) << alone.Out()[0];
}

// A window whose list box takes 3 s to answer each read: Ctrl+C still ends
// watch-log, since the reads of one poll have a total bound; and output
// that cannot be written (a pipe closed) ends it with exit code 14.
TEST(WatchLog, EndsOnCtrlCAgainstASlowWindowAndOnOutputThatCannotBeWritten) {
  const std::wstring server = UniqueServerName("watchslow");
  LogWriter writer(server);
  ASSERT_TRUE(writer.Start());
  {
    ToolRun tool(WindowsPathFromBuildPath(TOLV_GWCONSOLE_EXE), L"watch-log " + server);
    ASSERT_TRUE(tool.Started());
    tool.CloseOutput();
    DWORD status = 0;
    tool.Finish(status);
    SCOPED_TRACE(Joined(tool.Err()));
    EXPECT_EQ(status, static_cast<DWORD>(kExitOutputFailed));
    EXPECT_EQ(LinesWith(tool.Err(), "error: the lines could not be written to standard output, error ").size(), 1u);
  }
  ToolRun tool(WindowsPathFromBuildPath(TOLV_GWCONSOLE_EXE), L"watch-log " + server, CREATE_NEW_CONSOLE);
  ASSERT_TRUE(tool.Started());
  ASSERT_TRUE(tool.WaitForOutput("1: log writer ready", 6 * kTimeoutMs));
  // Many lines to read, each read slow: unbounded, one poll would take hours.
  writer.Burst(450);
  writer.Slow(3000);
  ASSERT_EQ(PressCtrlC(tool.ProcessId()), 0u);
  DWORD status = 0xDEADBEEF;
  tool.Finish(status);  // a run that did not end is ended after a long wait: its code is not 0
  SCOPED_TRACE(Joined(tool.Err()));
  EXPECT_EQ(status, static_cast<DWORD>(kExitOk));
  EXPECT_EQ(LinesWith(tool.Err(), "watch-log: stopped by Ctrl+C after line ").size(), 1u);
  EXPECT_EQ(LinesWith(tool.Out(), ": stopped by Ctrl+C; last line seen: ").size(), 1u);
}

// Lines that another program adds to the list box, one without a number
// and one of 40,000 characters, are passed by (the long one told with its
// length as not the process's): every line of the process is still told,
// once and in order.
TEST(WatchLog, PassesByLinesThatAnotherProgramAddsToTheListBox) {
  const std::wstring server = UniqueServerName("watchforeign");
  LogWriter writer(server);
  ASSERT_TRUE(writer.Start());
  const std::wstring out = TempFile(L"tolv-watch-" + server + L".txt");
  ToolRun tool(WindowsPathFromBuildPath(TOLV_GWCONSOLE_EXE),
               L"--json watch-log " + server + L" --out \"" + out + L"\"");
  ASSERT_TRUE(tool.Started());
  const DWORD wait = 6 * kTimeoutMs;
  ASSERT_TRUE(WaitForFileToHold(out, "log writer ready", wait)) << "watch-log never attached";
  const HWND listBox = FindWindowExW(writer.Console().ProcessWindow(), nullptr, L"LISTBOX", nullptr);
  ASSERT_NE(listBox, nullptr);
  const std::wstring longLine(40000, L'x');
  for (const wchar_t* line : {L"a line of another program", longLine.c_str()}) {
    DWORD_PTR added = 0;
    ASSERT_NE(SendMessageTimeoutW(listBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line), SMTO_NORMAL,
                                  kTimeoutMs, &added),
              0);
  }
  PacedAndSeen(writer, 200, out, wait);
  writer.Exit();
  DWORD status = 0xDEADBEEF;
  tool.Finish(status);
  SCOPED_TRACE(Joined(tool.Err()));
  EXPECT_EQ(status, static_cast<DWORD>(kExitOk));
  std::vector<std::string> lines = Lines(ReadWhole(out));
  TakeFrame(lines, "{\"header\":", "{\"trailer\":");
  std::int64_t next = 1;
  std::size_t foreign = 0;
  for (const std::string& line : lines) {
    if (Has(line, "\"foreignLine\":{\"length\":40000}")) {
      ++foreign;
      continue;
    }
    ASSERT_EQ(NumberAfter(line, "\"number\":"), next) << line;
    ++next;
  }
  EXPECT_EQ(foreign, 1u);
  EXPECT_EQ(next - 1, 201);
  EXPECT_TRUE(LinesWith(lines, "another program").empty());
  DeleteFileW(out.c_str());
}

// The real process, started by another console: watch-log names it, writes
// its lines with the time seen, and says how it ended.
TEST(WatchLog, FollowsTheRealProcessUntilItEnds) {
  const std::wstring server = UniqueServerName("watchreal");
  GatewayConsole console(server);
  ASSERT_EQ(console.CreateCloseMutex(), 0u);
  ASSERT_TRUE(console.Start(e2e::GwCommsExe()));
  ASSERT_NE(console.WaitForWindow(kTimeoutMs), nullptr);
  ASSERT_EQ(console.WaitForMutexReport(kTimeoutMs), MutexReport::kOpened);
  const std::wstring out = TempFile(L"tolv-watch-" + server + L".txt");
  ToolRun tool(WindowsPathFromBuildPath(TOLV_GWCONSOLE_EXE), L"watch-log " + server + L" --out \"" + out + L"\"");
  ASSERT_TRUE(tool.Started());
  ASSERT_TRUE(WaitForFileToHold(out, ": Start : Server ", 6 * kTimeoutMs)) << "watch-log never attached";
  EXPECT_EQ(console.SendCommand(3, "\x01", 1), 1);
  ASSERT_TRUE(console.WaitForReplies(1, kTimeoutMs));
  EXPECT_TRUE(WaitForFileToHold(out, ": Received command 3 data size 1", 6 * kTimeoutMs));
  ASSERT_TRUE(console.ReleaseCloseMutex());
  ASSERT_TRUE(console.WaitForExit(kTimeoutMs).has_value());
  DWORD status = 0xDEADBEEF;
  tool.Finish(status);
  SCOPED_TRACE(Joined(tool.Err()));
  EXPECT_EQ(status, 0u);
  ASSERT_FALSE(tool.Err().empty());
  EXPECT_EQ(tool.Err()[0].rfind("watching the log of pid " + std::to_string(console.ProcessId()) + " (", 0), 0u);
  EXPECT_TRUE(Has(tool.Err()[0], "TolvGWComms.exe), window 0x"));
  EXPECT_EQ(LinesWith(tool.Err(), "watch-log: pid " + std::to_string(console.ProcessId()) + " ended with exit code ")
                .size(),
            1u);
  // "YYYY-MM-DD HH:MM:SS.mmm  <n>: <text>", each line once, from line 1 on,
  // between a header that names the process and a trailer that says how it
  // ended and that lines after the last one seen may be missing.
  std::vector<std::string> lines = Lines(ReadWhole(out));
  SCOPED_TRACE(Joined(lines));
  const Frame frame = TakeFrame(
      lines, "--- watch-log of server " + Printable(server) + ": pid " + std::to_string(console.ProcessId()) + " (",
      "--- end of watch-log at ");
  EXPECT_TRUE(Has(frame.header, "TolvGWComms.exe), window 0x")) << frame.header;
  EXPECT_FALSE(Has(frame.header, "NOTE")) << frame.header;
  EXPECT_TRUE(Has(frame.trailer, ": pid " + std::to_string(console.ProcessId()) + " ended with exit code "))
      << frame.trailer;
  EXPECT_TRUE(Has(frame.trailer, " (lines written after it, before the end, may be missing)")) << frame.trailer;
  ASSERT_FALSE(lines.empty());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    ASSERT_GT(line.size(), 25u);
    EXPECT_EQ(line[4], '-');
    EXPECT_EQ(line[13], ':');
    EXPECT_EQ(line.substr(23, 2), "  ") << line;
    EXPECT_EQ(line.substr(25, std::to_string(i + 1).size() + 2), std::to_string(i + 1) + ": ") << line;
  }
  EXPECT_EQ(LinesWith(lines, ": Received command 3 data size 1").size(), 1u);
  DeleteFileW(out.c_str());
}

}  // namespace
}  // namespace gwconsole
