// Benchmark client for the command channel: drives servers of the window
// class "TOLVGWCOMMS:<name>" the way the console does (WM_COPYDATA from a
// window of our own, the reply coming back as WM_COPYDATA to that window),
// and measures round trips per second and latency percentiles.
//
//   channel_bench.exe --server LABEL=EXE[|ARGS] ... [options]
//
// Every server is started here with its own name and close mutex; rounds
// alternate between the servers in short blocks so that drift of this shared
// machine hits them alike. Options:
//   --commands browse,ipranges,unknown   which requests to send
//   --sizes 64,4096,65536,1048576        request payload sizes in bytes
//   --seconds S    time per server and case, split over --reps blocks
//   --reps R       blocks per server and case (default 5)
//   --burst N      also send N commands back to back per server (0: none)
//   --com-probe N  also time N query creations by ProgID in this process
//   --tag TEXT     first column of every output line (hidden, shown-themed...)
//   --mode rounds|faults|mixed
//       rounds (default): the timed rounds above;
//       faults: page faults per command, first in runs of one size (fresh
//         servers per command and size, --fault-commands of it after a
//         warm-up), then in mixed order (fresh servers, every case
//         --fault-commands times in a shuffled order, faults read around
//         each command);
//       mixed: --mixed N commands, browse and IP ranges of sizes drawn
//         log-uniformly from 64 B to 1 MiB (or from --sizes when given;
//         seed --seed), the same sequence to every server, memory read
//         every --mem-every commands; with --in-flight K the servers one
//         after another, each with up to K commands sent and not answered.
//
// Floors: every server started from echo_server.exe answers as the process
// does. Before the first timed round the client sends each request once to
// the server labelled "process" (or the first server that is not an echo),
// notes the code and size of its reply, and hands the echo servers that
// table: they then reply with that code and that many bytes.
//
// Output, one tab-separated line per figure:
//   rt     TAG COMMAND SIZE SERVER ROUNDS SECONDS RT_PER_S P50_US P99_US BAD MINFLT MAJFLT
//   blk    TAG COMMAND SIZE SERVER BLOCK ROUNDS SECONDS P50_US MINFLT MAJFLT
//   reply  TAG COMMAND SIZE CODE BYTES          (the process's reply, the floors' table)
//   burst  TAG COMMAND SIZE SERVER N INTAKE_S DRAIN_S PEAK_PENDING BAD
//   com    TAG create|create_known_class|create_kept_factory|execute N SECONDS
//   faults TAG one-size|mixed COMMAND SIZE SERVER N MINFLT MAJFLT
//   mem    TAG SERVER COMMANDS RSSANON_KIB PRIVATE_KIB
// BAD counts replies whose code or size was not the one expected; a missing
// reply ends the run with exit code 1. MINFLT and MAJFLT are the server's
// page faults (its Linux process's counts, read before and after each block
// or command). A server whose Linux process cannot be found, or whose counts
// cannot be read, ends the run with exit code 1: no figure is left out
// silently.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <psapi.h>

#include "bench/bench_requests.h"
#include "bench/linux_faults_win.h"
#include "console/process_start_win.h"
#include "gateway/query_interfaces.h"

namespace {

using namespace bench_requests;

struct CommandInfo {
  Command kind;
  const wchar_t* name;
  std::uint32_t number;
};

constexpr CommandInfo kCommands[] = {
    {Command::kBrowse, L"browse", 1},
    {Command::kIpRanges, L"ipranges", 2},
    {Command::kUnknown, L"unknown", 3},
};
constexpr DWORD kReplyTimeoutMs = 20000;

struct Server {
  std::wstring label;
  std::wstring exe;
  std::wstring args;
  std::wstring name;
  HANDLE mutex = nullptr;
  HANDLE process = nullptr;
  HWND window = nullptr;
  bool echoes = false;  // a baseline of echo_server.exe: answers as the floors' table says
  std::optional<LinuxProcessFaults> faults;
};

// What the process answers to one request: the floors answer the same.
struct ReplyShape {
  std::uint32_t code = 0;
  std::uint32_t size = 0;
};
using CaseKey = std::pair<std::uint32_t, std::uint32_t>;  // command number, request size
std::map<CaseKey, ReplyShape> g_floorReplies;

// dwData of the message that hands an echo server the floors' table
// (echo_server_win.cpp): records of command, request size, code, reply size.
constexpr ULONG_PTR kReplyTableMessage = 0x54424C31;

// Replies seen by our window since the counter was last reset.
struct ReplyLog {
  std::uint64_t count = 0;
  std::uint64_t bad = 0;
  std::uint32_t expectCode = 0;
  std::uint32_t expectSize = 0;
  ReplyShape last;
  bool checking = true;
};
ReplyLog g_replies;

LRESULT CALLBACK ClientWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    ++g_replies.count;
    g_replies.last = {static_cast<std::uint32_t>(data->dwData), static_cast<std::uint32_t>(data->cbData)};
    if (g_replies.checking && (data->dwData != g_replies.expectCode || data->cbData < g_replies.expectSize)) {
      if (g_replies.bad++ == 0)
        fwprintf(stderr, L"unexpected reply: code %lu size %lu (expected code %u, at least %u bytes)\n",
                 static_cast<unsigned long>(data->dwData), static_cast<unsigned long>(data->cbData),
                 g_replies.expectCode, g_replies.expectSize);
    }
    return 1;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

double Now() {
  static const double frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart);
  }();
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  return static_cast<double>(c.QuadPart) / frequency;
}

void Drain() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Pumps until `total` replies have come; false on timeout.
bool WaitForReplies(std::uint64_t total) {
  const ULONGLONG deadline = GetTickCount64() + kReplyTimeoutMs;
  Drain();
  while (g_replies.count < total) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(deadline - now), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    Drain();
  }
  return true;
}

void Expect(const Server& server, const CommandInfo& command, size_t size) {
  const auto floor = g_floorReplies.find({command.number, static_cast<std::uint32_t>(size)});
  if (server.echoes && floor != g_floorReplies.end()) {
    g_replies.expectCode = floor->second.code;
    g_replies.expectSize = floor->second.size;
  } else if (server.echoes) {
    g_replies.expectCode = command.number;
    g_replies.expectSize = static_cast<std::uint32_t>(size);
  } else if (command.kind == Command::kUnknown) {
    g_replies.expectCode = kFailureCode;
    g_replies.expectSize = 0;
  } else if (command.kind == Command::kBrowse) {
    g_replies.expectCode = kRequestedReplyCode;
    g_replies.expectSize = static_cast<std::uint32_t>(kRequestFrame);  // at least the frame and a name
  } else {
    g_replies.expectCode = kRequestedReplyCode;
    g_replies.expectSize = static_cast<std::uint32_t>(size - kRequestFrame);  // text 1 comes back
  }
}

// A path as Windows takes it: Unix paths through drive Z:, relative ones made
// whole, so that the server's command line names its program in full.
std::wstring WindowsPath(const std::wstring& path) {
  std::wstring out = path;
  std::replace(out.begin(), out.end(), L'/', L'\\');
  if (!out.empty() && out[0] == L'\\') return L"Z:" + out;
  wchar_t full[MAX_PATH];
  const DWORD got = GetFullPathNameW(out.c_str(), MAX_PATH, full, nullptr);
  return got > 0 && got < MAX_PATH ? std::wstring(full) : out;
}

bool StartServer(Server& server) {
  const std::wstring mutexName = L"Local\\CLOSE:" + server.name;
  server.mutex = CreateMutexW(nullptr, TRUE, mutexName.c_str());
  if (server.mutex == nullptr) return false;
  const std::wstring exe = WindowsPath(server.exe);
  std::wstring commandLine = L"\"" + exe + L"\" ";
  if (!server.args.empty()) commandLine += server.args + L" ";
  commandLine += server.name;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!gwconsole::StartProcess(exe, commandLine, false, startup, info)) {
    fwprintf(stderr, L"cannot start %ls (error %lu)\n", exe.c_str(), GetLastError());
    return false;
  }
  CloseHandle(info.hThread);
  server.process = info.hProcess;
  const std::wstring className = L"TOLVGWCOMMS:" + server.name;
  const ULONGLONG deadline = GetTickCount64() + 30000;
  while (GetTickCount64() < deadline) {
    server.window = FindWindowW(className.c_str(), nullptr);
    if (server.window != nullptr) {
      server.faults = LinuxProcessFaults::FindByLastWord(server.name);
      if (!server.faults || !server.faults->Read()) {
        fwprintf(stderr, L"cannot read the Linux process of %ls (%ls): no page faults, no memory\n",
                 server.label.c_str(), server.name.c_str());
        return false;
      }
      return true;
    }
    if (WaitForSingleObject(server.process, 20) == WAIT_OBJECT_0) break;
  }
  fwprintf(stderr, L"no window from %ls\n", server.label.c_str());
  return false;
}

// Releases the close mutex and waits for the server to end; true when it
// ended by itself and not by a fail-stop. (After a stop through the mutex the
// process's exit code is the wParam of the last message it retrieved, which
// may be a timer's number, so any code but the fail-stop's counts.)
bool StopServer(Server& server) {
  bool clean = false;
  if (server.mutex) {
    ReleaseMutex(server.mutex);
    // The server polls the mutex after each message: give it one.
    if (server.window) PostMessageW(server.window, WM_NULL, 0, 0);
  }
  if (server.process) {
    if (WaitForSingleObject(server.process, 10000) == WAIT_OBJECT_0) {
      DWORD code = 1;
      GetExitCodeProcess(server.process, &code);
      clean = code != 0xFFFFFFFFu;
      if (!clean) fwprintf(stderr, L"%ls ended by a fail-stop (exit code %lu)\n", server.label.c_str(), code);
    } else {
      fwprintf(stderr, L"%ls did not end within 10 s of its close mutex's release\n", server.label.c_str());
      TerminateProcess(server.process, 1);
    }
    CloseHandle(server.process);
  }
  if (server.mutex) CloseHandle(server.mutex);
  server.process = server.mutex = nullptr;
  return clean;
}

struct Samples {
  std::vector<double> latencies;
  double seconds = 0;
  std::uint64_t bad = 0;
  FaultCounts faults;
};

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t index = std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())));
  return values[index];
}

// Round trips for about `seconds`, at least one; false when a reply is missing.
bool RunBlock(HWND own, const Server& server, const CommandInfo& command, const std::vector<std::uint8_t>& request,
              double seconds, Samples& samples) {
  Expect(server, command, request.size());
  COPYDATASTRUCT data{command.number, static_cast<DWORD>(request.size()), const_cast<std::uint8_t*>(request.data())};
  const std::uint64_t badBefore = g_replies.bad;
  const double start = Now();
  double now = start;
  do {
    const std::uint64_t want = g_replies.count + 1;
    const double t0 = Now();
    SendMessageW(server.window, WM_COPYDATA, reinterpret_cast<WPARAM>(own), reinterpret_cast<LPARAM>(&data));
    if (!WaitForReplies(want)) return false;
    now = Now();
    samples.latencies.push_back(now - t0);
  } while (now - start < seconds);
  samples.seconds += now - start;
  samples.bad += g_replies.bad - badBefore;
  return true;
}

// Sends n commands back to back (replies arrive while we send), then waits
// for the rest: how fast the intake takes them while the server is busy,
// and how long until the last is answered.
bool RunBurst(HWND own, const Server& server, const CommandInfo& command, const std::vector<std::uint8_t>& request,
              int n, const wchar_t* tag) {
  Expect(server, command, request.size());
  COPYDATASTRUCT data{command.number, static_cast<DWORD>(request.size()), const_cast<std::uint8_t*>(request.data())};
  const std::uint64_t first = g_replies.count;
  const std::uint64_t badBefore = g_replies.bad;
  std::uint64_t peakPending = 0;
  const double start = Now();
  for (int i = 0; i < n; ++i) {
    SendMessageW(server.window, WM_COPYDATA, reinterpret_cast<WPARAM>(own), reinterpret_cast<LPARAM>(&data));
    const std::uint64_t pending = static_cast<std::uint64_t>(i + 1) - (g_replies.count - first);
    peakPending = std::max(peakPending, pending);
  }
  const double intake = Now() - start;
  if (!WaitForReplies(first + static_cast<std::uint64_t>(n))) return false;
  const double drain = Now() - start;
  wprintf(L"burst\t%ls\t%ls\t%zu\t%ls\t%d\t%.6f\t%.6f\t%llu\t%llu\n", tag, command.name, request.size(),
          server.label.c_str(), n, intake, drain, static_cast<unsigned long long>(peakPending),
          static_cast<unsigned long long>(g_replies.bad - badBefore));
  return true;
}

// Query creation by ProgID in this process, and a browse Execute on it: the
// COM share of a browse, measured apart from the channel.
void RunComProbe(int n, const wchar_t* tag) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return;
  CLSID clsid{};
  if (FAILED(CLSIDFromProgID(kFindClientsQueryProgId, &clsid))) {
    fwprintf(stderr, L"com probe: the agent is not registered\n");
    CoUninitialize();
    return;
  }
  IFindClientsQuery* warm = nullptr;  // keeps the DLL loaded, as in the long-lived process
  CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IFindClientsQuery, reinterpret_cast<void**>(&warm));
  // As the process does it: the ProgID resolved and the object created, per command.
  double start = Now();
  for (int i = 0; i < n; ++i) {
    CLSID each{};
    IFindClientsQuery* query = nullptr;
    CLSIDFromProgID(kFindClientsQueryProgId, &each);
    if (SUCCEEDED(CoCreateInstance(each, nullptr, CLSCTX_ALL, IID_IFindClientsQuery, reinterpret_cast<void**>(&query))))
      query->Release();
  }
  wprintf(L"com\t%ls\tcreate\t%d\t%.6f\n", tag, n, Now() - start);
  // The two cheaper forms: the class resolved once, and the class factory kept.
  start = Now();
  for (int i = 0; i < n; ++i) {
    IFindClientsQuery* query = nullptr;
    if (SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IFindClientsQuery, reinterpret_cast<void**>(&query))))
      query->Release();
  }
  wprintf(L"com\t%ls\tcreate_known_class\t%d\t%.6f\n", tag, n, Now() - start);
  IClassFactory* factory = nullptr;
  if (SUCCEEDED(CoGetClassObject(clsid, CLSCTX_ALL, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory)))) {
    start = Now();
    for (int i = 0; i < n; ++i) {
      IFindClientsQuery* query = nullptr;
      if (SUCCEEDED(factory->CreateInstance(nullptr, IID_IFindClientsQuery, reinterpret_cast<void**>(&query))))
        query->Release();
    }
    wprintf(L"com\t%ls\tcreate_kept_factory\t%d\t%.6f\n", tag, n, Now() - start);
    factory->Release();
  }
  if (warm) {
    start = Now();
    for (int i = 0; i < n; ++i) {
      warm->SetNumber(256);
      warm->SetFlags(0);
      BSTR result = nullptr;
      warm->Execute(&result);
      SysFreeString(result);
    }
    wprintf(L"com\t%ls\texecute\t%d\t%.6f\n", tag, n, Now() - start);
    warm->Release();
  }
  CoUninitialize();
}

std::vector<std::wstring> Split(const std::wstring& text, wchar_t separator) {
  std::vector<std::wstring> parts;
  size_t begin = 0;
  for (;;) {
    const size_t end = text.find(separator, begin);
    parts.push_back(text.substr(begin, end - begin));
    if (end == std::wstring::npos) return parts;
    begin = end + 1;
  }
}

int Usage() {
  fwprintf(stderr,
           L"usage: channel_bench --server LABEL=EXE[|ARGS] ... [--commands ...] [--sizes ...] "
           L"[--seconds S] [--reps R] [--burst N] [--com-probe N] [--tag TEXT] [--mode rounds|faults|mixed] "
           L"[--fault-commands N] [--mixed N] [--mem-every K] [--in-flight K] [--seed S]\n");
  return 2;
}

// One request, one reply; false when the reply is missing.
bool RoundTrip(HWND own, const Server& server, const CommandInfo& command, const std::vector<std::uint8_t>& request) {
  Expect(server, command, request.size());
  COPYDATASTRUCT data{command.number, static_cast<DWORD>(request.size()), const_cast<std::uint8_t*>(request.data())};
  const std::uint64_t want = g_replies.count + 1;
  SendMessageW(server.window, WM_COPYDATA, reinterpret_cast<WPARAM>(own), reinterpret_cast<LPARAM>(&data));
  if (WaitForReplies(want)) return true;
  fwprintf(stderr, L"no reply from %ls to %ls (%zu bytes)\n", server.label.c_str(), command.name, request.size());
  return false;
}

// The server whose replies the floors copy: "process", else the first that is no echo.
const Server* ReferenceServer(const std::vector<Server>& servers) {
  const Server* first = nullptr;
  for (const Server& server : servers) {
    if (server.label == L"process") return &server;
    if (!server.echoes && first == nullptr) first = &server;
  }
  return first;
}

struct Case {
  const CommandInfo* command;
  std::vector<std::uint8_t> request;
};

// Asks the reference server each case once, and hands every echo server the
// table of its replies (code and size per command and request size).
bool SetFloors(HWND own, const std::vector<Server>& servers, const std::vector<Case>& cases, const wchar_t* tag,
               bool print) {
  const Server* reference = ReferenceServer(servers);
  if (reference == nullptr) return true;  // echoes only: they echo
  std::vector<std::uint32_t> table;
  for (const Case& c : cases) {
    const CaseKey key{c.command->number, static_cast<std::uint32_t>(c.request.size())};
    if (g_floorReplies.count(key) == 0) {
      if (!RoundTrip(own, *reference, *c.command, c.request)) return false;
      g_floorReplies[key] = g_replies.last;
      if (print)
        wprintf(L"reply\t%ls\t%ls\t%zu\t%u\t%u\n", tag, c.command->name, c.request.size(), g_replies.last.code,
                g_replies.last.size);
    }
    const ReplyShape& shape = g_floorReplies[key];
    table.insert(table.end(), {key.first, key.second, shape.code, shape.size});
  }
  COPYDATASTRUCT data{kReplyTableMessage, static_cast<DWORD>(table.size() * sizeof(std::uint32_t)), table.data()};
  for (const Server& server : servers) {
    if (server.echoes && SendMessageW(server.window, WM_COPYDATA, reinterpret_cast<WPARAM>(own),
                                      reinterpret_cast<LPARAM>(&data)) != 1) {
      fwprintf(stderr, L"%ls did not take the floors' table\n", server.label.c_str());
      return false;
    }
  }
  return true;
}

// The server's page faults now; ends the run when they cannot be read.
FaultCounts FaultsNow(const Server& server) {
  const auto counts = server.faults ? server.faults->Read() : std::nullopt;
  if (!counts) {
    fwprintf(stderr, L"the page faults of %ls cannot be read any more\n", server.label.c_str());
    ExitProcess(1);
  }
  return *counts;
}

bool StartAll(std::vector<Server>& servers, int generation) {
  const std::wstring run = std::to_wstring(GetCurrentProcessId());
  for (size_t i = 0; i < servers.size(); ++i) {
    servers[i].name = L"BENCH" + run + L"_" + std::to_wstring(generation) + L"_" + std::to_wstring(i);
    if (!StartServer(servers[i])) return false;
  }
  return true;
}

bool StopAll(std::vector<Server>& servers) {
  bool ok = true;
  for (Server& server : servers) {
    if (!StopServer(server)) {
      fwprintf(stderr, L"%ls did not end cleanly\n", server.label.c_str());
      ok = false;
    }
  }
  return ok;
}

// The timed rounds (and the burst): the figures of the rt, blk and burst lines.
bool RunRounds(HWND own, std::vector<Server>& servers, const std::vector<Case>& cases, double seconds, int reps,
               int burst, const std::vector<size_t>& sizes, const std::wstring& tag) {
  if (!StartAll(servers, 0)) return false;
  bool ok = SetFloors(own, servers, cases, tag.c_str(), true);
  std::vector<std::vector<Samples>> samples(cases.size(), std::vector<Samples>(servers.size()));
  // A few untimed round trips per case first: the DLL load, first-use
  // allocations and the window's first paint are not the steady state.
  for (int rep = -1; rep < reps && ok; ++rep) {
    for (size_t c = 0; c < cases.size() && ok; ++c) {
      const CommandInfo& command = *cases[c].command;
      for (size_t s = 0; s < servers.size() && ok; ++s) {
        Samples block;
        // The server's faults, read outside the timed round trips.
        const FaultCounts before = FaultsNow(servers[s]);
        ok = RunBlock(own, servers[s], command, cases[c].request, rep < 0 ? 0.0 : seconds / reps, block);
        const FaultCounts after = FaultsNow(servers[s]);
        if (!ok) fwprintf(stderr, L"no reply from %ls to %ls\n", servers[s].label.c_str(), command.name);
        if (rep < 0 || !ok) continue;
        block.faults = {after.m_nMinor - before.m_nMinor, after.m_nMajor - before.m_nMajor};
        wprintf(L"blk\t%ls\t%ls\t%zu\t%ls\t%d\t%zu\t%.6f\t%.1f\t%llu\t%llu\n", tag.c_str(), command.name,
                cases[c].request.size(), servers[s].label.c_str(), rep, block.latencies.size(), block.seconds,
                Percentile(block.latencies, 0.50) * 1e6, static_cast<unsigned long long>(block.faults.m_nMinor),
                static_cast<unsigned long long>(block.faults.m_nMajor));
        Samples& total = samples[c][s];
        total.latencies.insert(total.latencies.end(), block.latencies.begin(), block.latencies.end());
        total.seconds += block.seconds;
        total.bad += block.bad;
        total.faults.m_nMinor += block.faults.m_nMinor;
        total.faults.m_nMajor += block.faults.m_nMajor;
      }
    }
  }
  for (size_t c = 0; c < cases.size() && ok; ++c) {
    const CommandInfo& command = *cases[c].command;
    for (size_t s = 0; s < servers.size(); ++s) {
      const Samples& got = samples[c][s];
      wprintf(L"rt\t%ls\t%ls\t%zu\t%ls\t%zu\t%.6f\t%.1f\t%.1f\t%.1f\t%llu\t%llu\t%llu\n", tag.c_str(),
              command.name, cases[c].request.size(), servers[s].label.c_str(), got.latencies.size(), got.seconds,
              static_cast<double>(got.latencies.size()) / got.seconds, Percentile(got.latencies, 0.50) * 1e6,
              Percentile(got.latencies, 0.99) * 1e6, static_cast<unsigned long long>(got.bad),
              static_cast<unsigned long long>(got.faults.m_nMinor),
              static_cast<unsigned long long>(got.faults.m_nMajor));
    }
  }
  if (burst > 0) {
    const CommandInfo* done = nullptr;
    for (const Case& c : cases) {
      if (c.command == done || c.request.size() != sizes.front()) continue;
      done = c.command;
      for (size_t s = 0; s < servers.size() && ok; ++s) {
        ok = RunBurst(own, servers[s], *c.command, c.request, burst, tag.c_str());
        if (!ok) fwprintf(stderr, L"burst: replies missing from %ls\n", servers[s].label.c_str());
      }
    }
  }
  fflush(stdout);
  return StopAll(servers) && ok;
}

// Page faults per command: runs of one size, each on fresh servers, then one
// run of every case in a shuffled order.
bool RunFaults(HWND own, std::vector<Server>& servers, const std::vector<Case>& cases, int perCase,
               const std::wstring& tag, unsigned seed) {
  constexpr int kWarmUp = 5;
  int generation = 0;
  for (const Case& c : cases) {
    if (!StartAll(servers, ++generation)) return false;
    bool ok = SetFloors(own, servers, {c}, tag.c_str(), false);
    for (Server& server : servers) {
      for (int i = 0; i < kWarmUp && ok; ++i) ok = RoundTrip(own, server, *c.command, c.request);
      const FaultCounts before = FaultsNow(server);
      for (int i = 0; i < perCase && ok; ++i) ok = RoundTrip(own, server, *c.command, c.request);
      const FaultCounts after = FaultsNow(server);
      if (!ok) break;
      wprintf(L"faults\t%ls\tone-size\t%ls\t%zu\t%ls\t%d\t%llu\t%llu\n", tag.c_str(), c.command->name,
              c.request.size(), server.label.c_str(), perCase,
              static_cast<unsigned long long>(after.m_nMinor - before.m_nMinor),
              static_cast<unsigned long long>(after.m_nMajor - before.m_nMajor));
    }
    fflush(stdout);
    if (!StopAll(servers) || !ok) return false;
  }
  // Mixed: every case perCase times, shuffled; the same order for every server.
  if (!StartAll(servers, ++generation)) return false;
  bool ok = SetFloors(own, servers, cases, tag.c_str(), false);
  std::vector<size_t> order;
  for (size_t c = 0; c < cases.size(); ++c) order.insert(order.end(), static_cast<size_t>(perCase) + kWarmUp, c);
  std::mt19937 random(seed);
  std::shuffle(order.begin(), order.end(), random);
  std::vector<std::vector<FaultCounts>> sum(cases.size(), std::vector<FaultCounts>(servers.size()));
  std::vector<int> seen(cases.size(), 0);
  for (size_t c : order) {
    const bool counted = seen[c]++ >= kWarmUp;  // the first few of each case warm up
    for (size_t s = 0; s < servers.size() && ok; ++s) {
      const FaultCounts before = FaultsNow(servers[s]);
      ok = RoundTrip(own, servers[s], *cases[c].command, cases[c].request);
      const FaultCounts after = FaultsNow(servers[s]);
      if (counted) {
        sum[c][s].m_nMinor += after.m_nMinor - before.m_nMinor;
        sum[c][s].m_nMajor += after.m_nMajor - before.m_nMajor;
      }
    }
    if (!ok) break;
  }
  for (size_t c = 0; c < cases.size() && ok; ++c) {
    for (size_t s = 0; s < servers.size(); ++s) {
      wprintf(L"faults\t%ls\tmixed\t%ls\t%zu\t%ls\t%d\t%llu\t%llu\n", tag.c_str(), cases[c].command->name,
              cases[c].request.size(), servers[s].label.c_str(), perCase,
              static_cast<unsigned long long>(sum[c][s].m_nMinor),
              static_cast<unsigned long long>(sum[c][s].m_nMajor));
    }
  }
  fflush(stdout);
  return StopAll(servers) && ok;
}

// The process's committed private memory as Windows reports it (Wine fills
// PagefileUsage; PrivateUsage stays 0 there).
std::uint64_t PrivateKiB(HANDLE process) {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  if (!K32GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters))
    return 0;
  return (counters.PrivateUsage != 0 ? counters.PrivateUsage : counters.PagefileUsage) / 1024;
}

void PrintMemory(const std::vector<Server>& servers, long long commands, const std::wstring& tag) {
  for (const Server& server : servers) {
    const auto anon = server.faults ? server.faults->RssAnonKiB() : std::nullopt;
    if (!anon) {
      fwprintf(stderr, L"the memory of %ls cannot be read any more\n", server.label.c_str());
      ExitProcess(1);
    }
    wprintf(L"mem\t%ls\t%ls\t%lld\t%llu\t%llu\n", tag.c_str(), server.label.c_str(), commands,
            static_cast<unsigned long long>(*anon), static_cast<unsigned long long>(PrivateKiB(server.process)));
  }
  fflush(stdout);
}

// Mixed traffic: browse and IP ranges with sizes drawn log-uniformly from
// 64 B to 1 MiB, the same sequence to every server, memory every memEvery.
bool RunMixed(HWND own, std::vector<Server>& servers, long long total, long long memEvery, const std::wstring& tag,
              unsigned seed, const std::vector<size_t>& givenSizes, long long inFlight) {
  // A pool of sizes spread evenly in log scale (or the sizes given), each
  // request built once.
  constexpr int kPoolSizes = 48;
  std::vector<size_t> sizes = givenSizes;
  if (sizes.empty()) {
    for (int i = 0; i < kPoolSizes; ++i)
      sizes.push_back(static_cast<size_t>(64.0 * std::pow(16384.0, static_cast<double>(i) / (kPoolSizes - 1))));
  }
  std::vector<Case> pool;
  for (const CommandInfo* command : {&kCommands[0], &kCommands[1]}) {
    for (size_t size : sizes) pool.push_back({command, BuildRequest(command->kind, size)});
  }
  if (!StartAll(servers, 0)) return false;
  bool ok = SetFloors(own, servers, pool, tag.c_str(), false);
  std::mt19937 random(seed);
  std::uniform_int_distribution<size_t> pick(0, pool.size() - 1);
  // Each sample follows one small browse, so that it does not catch the
  // buffers of one large command on their way out.
  const auto sample = [&](long long n) {
    for (size_t s = 0; s < servers.size() && ok; ++s)
      ok = RoundTrip(own, servers[s], *pool[0].command, pool[0].request);
    if (ok) PrintMemory(servers, n, tag);
  };
  sample(0);
  if (inFlight <= 1) {
    for (long long n = 1; n <= total && ok; ++n) {
      const Case& c = pool[pick(random)];
      for (size_t s = 0; s < servers.size() && ok; ++s) ok = RoundTrip(own, servers[s], *c.command, c.request);
      if (ok && (n % memEvery == 0 || n == total)) sample(n);
    }
    return StopAll(servers) && ok;
  }
  // Up to inFlight commands sent and not yet answered, as a console that
  // does not wait: the servers one after another, each the same sequence.
  // Replies of mixed kinds arrive in any interleaving here, so only their
  // number is checked; every sample waits until all have come.
  std::vector<std::vector<std::pair<long long, std::uint64_t>>> curves(servers.size());
  for (size_t s = 0; s < servers.size() && ok; ++s) {
    std::mt19937 sequence(seed);
    long long sent = 0;
    std::uint64_t first = g_replies.count;  // moved on by each sample's own round trip
    for (long long n = 1; n <= total && ok; ++n) {
      const Case& c = pool[pick(sequence)];
      g_replies.expectCode = 0;
      g_replies.checking = false;
      COPYDATASTRUCT data{c.command->number, static_cast<DWORD>(c.request.size()),
                          const_cast<std::uint8_t*>(c.request.data())};
      SendMessageW(servers[s].window, WM_COPYDATA, reinterpret_cast<WPARAM>(own), reinterpret_cast<LPARAM>(&data));
      ++sent;
      if (sent - static_cast<long long>(g_replies.count - first) >= inFlight)
        ok = WaitForReplies(first + static_cast<std::uint64_t>(sent - inFlight + 1));
      if (ok && (n % memEvery == 0 || n == total)) {
        ok = WaitForReplies(first + static_cast<std::uint64_t>(sent));
        g_replies.checking = true;
        if (ok) ok = RoundTrip(own, servers[s], *pool[0].command, pool[0].request);
        ++first;
        const auto anon = servers[s].faults->RssAnonKiB();
        if (!anon) {
          fwprintf(stderr, L"the memory of %ls cannot be read any more\n", servers[s].label.c_str());
          return false;
        }
        wprintf(L"mem\t%ls\t%ls\t%lld\t%llu\t%llu\n", tag.c_str(), servers[s].label.c_str(), n,
                static_cast<unsigned long long>(*anon),
                static_cast<unsigned long long>(PrivateKiB(servers[s].process)));
        fflush(stdout);
      }
    }
    if (!ok) fwprintf(stderr, L"no reply from %ls (mixed, %lld in flight)\n", servers[s].label.c_str(), inFlight);
  }
  g_replies.checking = true;
  return StopAll(servers) && ok;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<Server> servers;
  std::vector<const CommandInfo*> commands;
  std::vector<size_t> sizes;
  double seconds = 1.0;
  int reps = 5;
  int burst = 0;
  int comProbe = 0;
  int faultCommands = 50;
  long long mixed = 10000;
  long long memEvery = 1000;
  long long inFlight = 1;
  unsigned seed = 25;
  std::wstring mode = L"rounds";
  std::wstring tag = L"run";
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    if (i + 1 >= argc) return Usage();
    const std::wstring value = argv[++i];
    if (arg == L"--server") {
      const size_t eq = value.find(L'=');
      if (eq == std::wstring::npos) return Usage();
      Server server;
      server.label = value.substr(0, eq);
      const std::vector<std::wstring> exeAndArgs = Split(value.substr(eq + 1), L'|');
      server.exe = exeAndArgs[0];
      if (exeAndArgs.size() > 1) server.args = exeAndArgs[1];
      server.echoes = server.exe.find(L"echo_server") != std::wstring::npos;
      servers.push_back(server);
    } else if (arg == L"--commands") {
      for (const auto& name : Split(value, L',')) {
        const auto found = std::find_if(std::begin(kCommands), std::end(kCommands),
                                        [&](const CommandInfo& c) { return name == c.name; });
        if (found == std::end(kCommands)) return Usage();
        commands.push_back(found);
      }
    } else if (arg == L"--sizes") {
      for (const auto& size : Split(value, L',')) sizes.push_back(static_cast<size_t>(_wtoi(size.c_str())));
    } else if (arg == L"--seconds") {
      seconds = _wtof(value.c_str());
    } else if (arg == L"--reps") {
      reps = std::max(1, _wtoi(value.c_str()));
    } else if (arg == L"--burst") {
      burst = _wtoi(value.c_str());
    } else if (arg == L"--com-probe") {
      comProbe = _wtoi(value.c_str());
    } else if (arg == L"--tag") {
      tag = value;
    } else if (arg == L"--mode") {
      mode = value;
      if (mode != L"rounds" && mode != L"faults" && mode != L"mixed") return Usage();
    } else if (arg == L"--fault-commands") {
      faultCommands = std::max(1, _wtoi(value.c_str()));
    } else if (arg == L"--mixed") {
      mixed = std::max(1LL, _wtoi64(value.c_str()));
    } else if (arg == L"--mem-every") {
      memEvery = std::max(1LL, _wtoi64(value.c_str()));
    } else if (arg == L"--in-flight") {
      inFlight = std::max(1LL, _wtoi64(value.c_str()));
    } else if (arg == L"--seed") {
      seed = static_cast<unsigned>(_wtoi(value.c_str()));
    } else {
      return Usage();
    }
  }
  if (commands.empty()) commands = {&kCommands[0], &kCommands[1], &kCommands[2]};
  const std::vector<size_t> givenSizes = sizes;
  if (sizes.empty()) sizes = {64, 4096, 65536, 1048576};
  for (size_t size : sizes) {
    if (size < kRequestFrame + kBrowseWhatLength || size > 64u * 1024 * 1024) return Usage();
  }

  if (comProbe > 0) RunComProbe(comProbe, tag.c_str());
  if (servers.empty()) return comProbe > 0 ? 0 : Usage();

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = ClientWindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"TolvChannelBenchClient";
  RegisterClassExW(&wc);
  HWND own = CreateWindowExW(0, wc.lpszClassName, L"channel bench", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                             wc.hInstance, nullptr);
  if (own == nullptr) {
    fwprintf(stderr, L"cannot create the client window (no display?)\n");
    return 1;
  }

  // The cases in command-major order.
  std::vector<Case> cases;
  for (const CommandInfo* command : commands) {
    for (size_t size : sizes) cases.push_back({command, BuildRequest(command->kind, size)});
  }
  bool ok = false;
  if (mode == L"rounds") {
    ok = RunRounds(own, servers, cases, seconds, reps, burst, sizes, tag);
  } else if (mode == L"faults") {
    ok = RunFaults(own, servers, cases, faultCommands, tag, seed);
  } else {
    ok = RunMixed(own, servers, mixed, memEvery, tag, seed, givenSizes, inFlight);
  }
  fflush(stdout);
  for (Server& server : servers) StopServer(server);  // those a failed run left behind
  DestroyWindow(own);
  return ok ? 0 : 1;
}
