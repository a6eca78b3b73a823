// C runtime functions of Windows that glibc lacks, for UTF-16 text, under the
// runtime's own (reserved) names: the product calls them so on both targets.
#pragma once
#include "platform/host/host_types.h"

// A heap copy (malloc) of a terminated UTF-16 text, terminator included;
// null when the text is null or memory runs out. Free it with free().
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the runtime's name
WCHAR* _wcsdup(const WCHAR* text);

// As the runtime's _wtoi (platform/host/host_wtoi.h).
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the runtime's name
int _wtoi(const WCHAR* text);
