// C runtime functions of Windows that glibc lacks, for UTF-16 text.
#pragma once
#include "platform/host/host_types.h"

// A heap copy (malloc) of a terminated UTF-16 text, terminator included;
// null when the text is null or memory runs out. Free it with free().
WCHAR* _wcsdup(const WCHAR* text);

// As the runtime's _wtoi (platform/host/host_wtoi.h).
int _wtoi(const WCHAR* text);
