// second_console.exe: a console in a process of its own beside the test's,
// for the tests of replies per program.
//
//   second_console.exe SERVER PID COUNT FIRST_TAG EVENTS
//
// Finds the window of class "TOLVGWCOMMS:SERVER" that process PID owns,
// sets the named event EVENTS-ready once it has, waits for EVENTS-go, sends COUNT browses
// whose replies echo FIRST_TAG, FIRST_TAG + 1, ..., pumps until it holds
// COUNT replies (or a minute has passed) and a second longer, and prints
//   replies <n> foreign <m> tags <t1> <t2> ...
// (foreign: replies not sent from that window). Exit code 0 when it ran; 2
// bad arguments, 3 no window, 4 no event.
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "console/gw_commands.h"
#include "console/gw_console.h"
#include "platform/win32.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 6) return 2;
  const std::wstring server = argv[1];
  const DWORD processId = static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10));
  const int count = static_cast<int>(std::wcstol(argv[3], nullptr, 10));
  const std::uint64_t firstTag = std::wcstoull(argv[4], nullptr, 10);
  if (count <= 0) return 2;

  gwconsole::GatewayConsole console(server);
  const HWND process = console.WaitForWindowOf(processId, 20000);
  if (process == nullptr) return 3;
  const std::wstring events = argv[5];
  const HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, (events + L"-ready").c_str());
  const HANDLE go = OpenEventW(SYNCHRONIZE, FALSE, (events + L"-go").c_str());
  if (ready == nullptr || go == nullptr) return 4;
  SetEvent(ready);
  CloseHandle(ready);
  WaitForSingleObject(go, 60000);
  CloseHandle(go);

  for (int i = 0; i < count; ++i) {
    gwconsole::BrowseRequest request;
    request.m_sText1 = L"second";
    request.m_nValue = firstTag + static_cast<std::uint64_t>(i);
    request.m_nReplyCode = 40;
    console.SendCommand(gwconsole::kBrowsePCs, gwconsole::BuildBrowseRequest(request));
  }
  console.WaitForReplies(static_cast<std::size_t>(count), 60000);
  console.PumpFor(1000);  // any reply beyond its own would arrive meanwhile

  int foreign = 0;
  std::string tags;
  for (const gwconsole::ConsoleReply& reply : console.Replies()) {
    if (reply.m_hFrom != process) ++foreign;
    const auto decoded = gwconsole::DecodeBrowseReply(reply.m_vPayload);
    tags += " " + (decoded ? std::to_string(decoded->m_nValue) : std::string("?"));
  }
  std::printf("replies %u foreign %d tags%s\n", static_cast<unsigned>(console.Replies().size()), foreign,
              tags.c_str());
  std::fflush(stdout);
  return 0;
}
