// stuck_sender.exe: another program on the desktop whose window never
// pumps: it is made on the main thread, which then only waits, while a
// second thread sends the process WM_COPYDATA naming that window. A reply
// sent to it is never taken.
//
//   stuck_sender.exe HWND redirect EVERY_MS SECONDS   cbData 0, every EVERY_MS
//   stuck_sender.exe HWND commands COUNT SECONDS      COUNT one-byte commands 3, at once
//   stuck_sender.exe HWND flood BYTES SECONDS         commands 3 of BYTES, back to back
//
// HWND is the process's window in hexadecimal. Each mode sends for SECONDS
// (commands: sends them, then holds its window that long), prints
//   window <hex> sent <n> taken <t> refused <r> failed <f>
// (taken: the send returned 1; refused: it returned 0; failed: the send
// itself failed or timed out) and ends. Exit code 0; 2 bad arguments, 3 no
// window.
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32.h"

namespace {

constexpr std::uint32_t kUnknownCommand = 3;
constexpr UINT kSendBoundMs = 30000;

struct Counts {
  unsigned sent = 0;
  unsigned taken = 0;
  unsigned refused = 0;
  unsigned failed = 0;
};

void SendOne(HWND process, HWND from, const std::vector<std::uint8_t>& payload, Counts& counts) {
  COPYDATASTRUCT data = {};
  data.dwData = kUnknownCommand;
  data.cbData = static_cast<DWORD>(payload.size());
  data.lpData = payload.empty() ? nullptr : const_cast<std::uint8_t*>(payload.data());
  DWORD_PTR result = 0;
  ++counts.sent;
  if (SendMessageTimeoutW(process, WM_COPYDATA, reinterpret_cast<WPARAM>(from), reinterpret_cast<LPARAM>(&data),
                          SMTO_NORMAL, kSendBoundMs, &result) == 0) {
    ++counts.failed;
  } else if (result == 1) {
    ++counts.taken;
  } else {
    ++counts.refused;
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 5) return 2;
  // NOLINTNEXTLINE(performance-no-int-to-ptr): a window handle given as a number
  const HWND process = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::wcstoull(argv[1], nullptr, 16)));
  const std::wstring mode = argv[2];
  const unsigned long amount = std::wcstoul(argv[3], nullptr, 10);
  const ULONGLONG durationMs = std::wcstoull(argv[4], nullptr, 10) * 1000;

  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = &DefWindowProcW;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"TolvStuckSender";
  RegisterClassW(&windowClass);
  const HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      windowClass.hInstance, nullptr);
  if (window == nullptr) return 3;

  Counts counts;
  std::thread sender([&] {
    const ULONGLONG end = GetTickCount64() + durationMs;
    if (mode == L"redirect") {
      while (GetTickCount64() < end) {
        SendOne(process, window, {}, counts);
        Sleep(amount);
      }
    } else if (mode == L"commands") {
      for (unsigned long i = 0; i < amount; ++i) SendOne(process, window, {static_cast<std::uint8_t>(i)}, counts);
      while (GetTickCount64() < end) Sleep(100);
    } else if (mode == L"flood") {
      const std::vector<std::uint8_t> payload(amount, 0x5A);
      while (GetTickCount64() < end) SendOne(process, window, payload, counts);
    }
  });
  sender.join();  // the window's thread handles nothing meanwhile
  std::printf("window %x sent %u taken %u refused %u failed %u\n",
              static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(window)), counts.sent, counts.taken,
              counts.refused, counts.failed);
  std::fflush(stdout);
  DestroyWindow(window);
  return 0;
}
