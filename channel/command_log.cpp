#include "channel/command_log.h"

#include <cstdarg>
#include <cstdint>

#include "text/wide_format.h"

// A message longer than 255 characters is cut to 255: the bounded formatter
// never writes past the buffer.
// NOLINTNEXTLINE(cert-dcl50-cpp): wsprintf's shape; the arguments go on to the formatter as a va_list
void CommandLog::LogLine(const WCHAR* format, ...) {
  WCHAR message[kLogLineChars];
  va_list args;
  va_start(args, format);
  FormatWideV(message, kLogLineChars, format, args);
  va_end(args);
  AppendMessage(message);
}

void NumberedLog::AppendMessage(const WCHAR* message) {
  // Whatever else added lines, the list is brought down to room for this
  // one; a deletion that leaves the count where it was ends the attempt.
  for (int count = m_view.Count(); count >= kLogCapacity;) {
    const int left = m_view.DeleteFirst();
    if (left < 0 || left >= count) break;
    count = left;
  }
  // Wraps instead of overflowing after 2^31 lines.
  m_nLine = static_cast<int>(static_cast<std::uint32_t>(m_nLine) + 1u);
  WCHAR line[kLogLineChars];
  FormatWide(line, kLogLineChars, TOLV_W("%d: %s"), m_nLine, message);
  m_view.Append(line);
  m_view.Repaint();
}

void NumberedLog::Clear() {
  m_nLine = 0;
  m_view.Reset();
}
