// Our formatter for the wsprintf format language on UTF-16 text.
//
// Conversions: %s (UTF-16 text) %S (narrow text) %c (UTF-16 unit) %C (narrow
// char) %d %i %u %x %X %p and %%; size prefixes h and l (also w, I, I32,
// I64); flags '-', '#', '0' in that order; width and precision (digits only,
// no '*'). Writes at most `capacity` code units into `buffer`, terminator
// included, and never past it; output that does not fit is cut cleanly and
// is always terminated when capacity >= 1. Near the end of the buffer width
// and precision shrink to the room left, so an item that meets the end is
// stored from its own start ("%8d" of -12 with room for 3 stores "-12"), as
// wvsprintfW does. A null %s/%S argument prints as
// the platform prints it, "(null)". Narrow text (%S, %hs) is widened from the
// ANSI code page a whole character at a time, as MultiByteToWideChar widens
// it (so a UTF-8 character of several bytes stays one character); its
// precision counts bytes. A %C is one byte widened alone. Text of either
// kind is read only as far as its units could still be stored.
//
// Returns the number of code units stored, terminator excluded, as
// wvsprintfW does: except that output of capacity - 1 units or more (which
// wvsprintfW treats as filling its buffer) returns `capacity`, with the first
// capacity - 1 units stored. A %c of 0 stores and counts a 0 unit. A null
// format, or a null buffer with a capacity above 0, ends the process;
// a capacity of 0 or less stores nothing and returns 0.
#pragma once

#include <cstdarg>

#include "platform/win32.h"

int FormatWideV(WCHAR* buffer, int capacity, const WCHAR* format, va_list args);
int FormatWide(WCHAR* buffer, int capacity, const WCHAR* format, ...);
