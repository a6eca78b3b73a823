/*
 * Turns a Win32 error or HRESULT into UTF-8 text through FormatMessageW; DescribeSystemError puts
 * the number in front of what SystemText returns.
 */
#include "console/system_message_win.h"

#include "console/console_script.h"

namespace gwconsole {

std::string DescribeSystemError(DWORD error) {
  const std::string message = SystemText(error);
  const std::string number = "error " + std::to_string(error);
  return message.empty() ? number : number + " (" + message + ")";
}

std::string SystemText(DWORD code) {
  const DWORD error = code;
  // A fixed buffer: no allocation to free, and longer texts do not exist.
  wchar_t text[512] = {};
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                      0, text, static_cast<DWORD>(sizeof text / sizeof text[0]), nullptr);
  // A lookup that fails gives length 0, so the result is empty and DescribeSystemError falls back
  // to the number.
  std::wstring message(text, length);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
    message.pop_back();
  }
  return ToUtf8(message);
}

}  // namespace gwconsole
