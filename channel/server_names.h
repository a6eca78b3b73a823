// The names derived from the server name (the whole command line):
//   class name  "TOLVGWCOMMS:%s"          the console finds the window by it
//   title       "Tolv Gateway Comms - %s"  display only
//   mutex name  "Local\CLOSE:%s"           the console stops us through it
// Each lives in a fixed buffer. A name that would not fit the class name
// cannot be found by the console, so it is refused like an empty command
// line; the title alone may be cut.
#pragma once

#include "platform/win32.h"

inline constexpr int kServerNameChars = 128;
inline constexpr int kClassNameChars = 100;
inline constexpr int kTitleChars = 100;
inline constexpr int kMutexNameChars = 128;
// "TOLVGWCOMMS:" takes 12 of the class name's 99 characters.
inline constexpr int kMaxServerNameLength = 87;

struct ServerNames {
  WCHAR m_szServer[kServerNameChars];
  WCHAR m_szClass[kClassNameChars];
  WCHAR m_szTitle[kTitleChars];
};

// False for a missing, empty or too long command line; names untouched then.
bool DeriveServerNames(const WCHAR* commandLine, ServerNames& names);

// "Local\CLOSE:%s"; always fits for a name DeriveServerNames accepted.
void FormatCloseMutexName(const WCHAR* server, WCHAR (&name)[kMutexNameChars]);
