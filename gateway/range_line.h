// One line of the IP-range reply's list: "<low>|<high>|<label>|<number>\n".
//
// Built piece by piece rather than through AppendFormat, whose 1,024-unit
// buffer would cut a long text and glue the next range onto the cut line:
// every text arrives whole, however long. Room for the whole line is made
// at once, as an append of the line would make it.
#pragma once

#include "platform/win32.h"
#include "text/tolv_string.h"

// Each text up to its first 0 unit; null is the empty text.
void AppendRangeLine(TolvString& list, const WCHAR* low, const WCHAR* high, const WCHAR* label, LONG number);
