#include "channel/server_names.h"

#include "platform/fail_stop.h"
#include "text/wide_format.h"

bool DeriveServerNames(const WCHAR* commandLine, ServerNames& names) {
  if (commandLine == nullptr) return false;
  const int length = lstrlenW(commandLine);
  if (length == 0 || length > kMaxServerNameLength) return false;

  FormatWide(names.m_szServer, kServerNameChars, TOLV_W("%s"), commandLine);
  FormatWide(names.m_szTitle, kTitleChars, TOLV_W("Tolv Gateway Comms - %s"), commandLine);
  FormatWide(names.m_szClass, kClassNameChars, TOLV_W("TOLVGWCOMMS:%s"), commandLine);
  // The console finds us by the whole class name: it must never be cut.
  TOLV_REQUIRE(lstrlenW(names.m_szClass) == 12 + length);
  return true;
}

void FormatCloseMutexName(const WCHAR* server, WCHAR (&name)[kMutexNameChars]) {
  FormatWide(name, kMutexNameChars, TOLV_W("Local\\CLOSE:%s"), server);
  TOLV_REQUIRE(lstrlenW(name) == 12 + lstrlenW(server));
}
