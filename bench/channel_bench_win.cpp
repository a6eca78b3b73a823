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
//
// Output, one tab-separated line per figure:
//   rt    TAG COMMAND SIZE SERVER ROUNDS SECONDS RT_PER_S P50_US P99_US BAD MINFLT MAJFLT
//   burst TAG COMMAND SIZE SERVER N INTAKE_S DRAIN_S PEAK_PENDING BAD
//   com   TAG create|create_known_class|create_kept_factory|execute N SECONDS
// BAD counts replies whose code or size was not the one expected; a missing
// reply ends the run with exit code 1. MINFLT and MAJFLT are the server's
// page faults over the timed rounds (its Linux process's counts, read
// before and after each block; -1 when they cannot be read).
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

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
  bool echoes = false;  // a baseline: answers with the request's own code and bytes
  std::optional<LinuxProcessFaults> faults;
};

// Replies seen by our window since the counter was last reset.
struct ReplyLog {
  std::uint64_t count = 0;
  std::uint64_t bad = 0;
  std::uint32_t expectCode = 0;
  std::uint32_t expectSize = 0;
};
ReplyLog g_replies;

LRESULT CALLBACK ClientWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    ++g_replies.count;
    if (data->dwData != g_replies.expectCode || data->cbData < g_replies.expectSize) {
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
  if (server.echoes) {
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

std::wstring WindowsPath(const std::wstring& path) {
  if (path.empty() || path[0] != L'/') return path;
  std::wstring out = L"Z:" + path;
  std::replace(out.begin(), out.end(), L'/', L'\\');
  return out;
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
      if (!server.faults) fwprintf(stderr, L"no Linux process found for %ls: no page faults\n", server.label.c_str());
      return true;
    }
    if (WaitForSingleObject(server.process, 20) == WAIT_OBJECT_0) break;
  }
  fwprintf(stderr, L"no window from %ls\n", server.label.c_str());
  return false;
}

// Releases the close mutex and waits for the server to end; true when it
// ended with exit code 0.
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
      clean = code == 0;
    } else {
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
  bool faultsKnown = true;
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
  fwprintf(stderr, L"usage: channel_bench --server LABEL=EXE[|ARGS] ... [--commands ...] [--sizes ...] "
                   L"[--seconds S] [--reps R] [--burst N] [--com-probe N] [--tag TEXT]\n");
  return 2;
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
    } else {
      return Usage();
    }
  }
  if (commands.empty()) commands = {&kCommands[0], &kCommands[1], &kCommands[2]};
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

  bool ok = true;
  const std::wstring run = std::to_wstring(GetCurrentProcessId());
  for (size_t i = 0; i < servers.size() && ok; ++i) {
    servers[i].name = L"BENCH" + run + L"_" + std::to_wstring(i);
    ok = StartServer(servers[i]);
  }

  // samples[case][server], the cases in command-major order.
  std::vector<std::vector<Samples>> samples(commands.size() * sizes.size(), std::vector<Samples>(servers.size()));
  std::vector<std::vector<std::uint8_t>> requests;
  for (const CommandInfo* command : commands) {
    for (size_t size : sizes) requests.push_back(BuildRequest(command->kind, size));
  }
  // A few untimed round trips per case first: the DLL load, first-use
  // allocations and the window's first paint are not the steady state.
  for (int rep = -1; rep < reps && ok; ++rep) {
    for (size_t c = 0; c < requests.size() && ok; ++c) {
      const CommandInfo& command = *commands[c / sizes.size()];
      for (size_t s = 0; s < servers.size() && ok; ++s) {
        Samples warmup;
        Samples& target = rep < 0 ? warmup : samples[c][s];
        // The server's faults, read outside the timed round trips.
        const auto before = servers[s].faults ? servers[s].faults->Read() : std::nullopt;
        ok = RunBlock(own, servers[s], command, requests[c], rep < 0 ? 0.0 : seconds / reps, target);
        const auto after = servers[s].faults ? servers[s].faults->Read() : std::nullopt;
        if (before && after) {
          target.faults.minor += after->minor - before->minor;
          target.faults.major += after->major - before->major;
        } else {
          target.faultsKnown = false;
        }
        if (!ok) fwprintf(stderr, L"no reply from %ls to %ls\n", servers[s].label.c_str(), command.name);
      }
    }
  }
  for (size_t c = 0; c < requests.size() && ok; ++c) {
    const CommandInfo& command = *commands[c / sizes.size()];
    for (size_t s = 0; s < servers.size(); ++s) {
      const Samples& got = samples[c][s];
      wprintf(L"rt\t%ls\t%ls\t%zu\t%ls\t%zu\t%.6f\t%.1f\t%.1f\t%.1f\t%llu\t%lld\t%lld\n", tag.c_str(),
              command.name, requests[c].size(), servers[s].label.c_str(), got.latencies.size(), got.seconds,
              static_cast<double>(got.latencies.size()) / got.seconds, Percentile(got.latencies, 0.50) * 1e6,
              Percentile(got.latencies, 0.99) * 1e6, static_cast<unsigned long long>(got.bad),
              got.faultsKnown ? static_cast<long long>(got.faults.minor) : -1LL,
              got.faultsKnown ? static_cast<long long>(got.faults.major) : -1LL);
    }
  }
  if (burst > 0) {
    for (const CommandInfo* command : commands) {
      const std::vector<std::uint8_t> request = BuildRequest(command->kind, sizes.front());
      for (size_t s = 0; s < servers.size() && ok; ++s) {
        ok = RunBurst(own, servers[s], *command, request, burst, tag.c_str());
        if (!ok) fwprintf(stderr, L"burst: replies missing from %ls\n", servers[s].label.c_str());
      }
    }
  }
  fflush(stdout);
  for (Server& server : servers) {
    if (!StopServer(server)) {
      fwprintf(stderr, L"%ls did not end cleanly\n", server.label.c_str());
      ok = false;
    }
  }
  DestroyWindow(own);
  return ok ? 0 : 1;
}
