// Our formatter for the wsprintf format language on UTF-16 text.
//
// Conversions: %s (UTF-16 text) %S (narrow text) %c (UTF-16 unit) %C (narrow
// char) %d %i %u %x %X %p and %%; size prefixes h and l; flags '-', '0', '#';
// width and precision (digits only, no '*'). Writes at most `capacity` code
// units into `buffer`, terminator included, and never past it; output that
// does not fit is cut cleanly. Returns the number of code units stored,
// terminator excluded. A null %s/%S argument prints as the platform prints it.
#pragma once

#include <cstdarg>

#include "platform/win32.h"

int FormatWideV(WCHAR* buffer, int capacity, const WCHAR* format, va_list args);
int FormatWide(WCHAR* buffer, int capacity, const WCHAR* format, ...);
