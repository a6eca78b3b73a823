// The C runtime's _wtoi as this project knows it, for hosts that lack it;
// held against the real one by the differential test of the show setting.
#pragma once

#include "platform/win32.h"

// Leading white space, an optional ASCII sign, then decimal digits (those of
// other scripts too, as the runtime takes them) up to the first other unit;
// out-of-range numbers clamp to the int range. Null gives 0.
int TolvWtoi(const WCHAR* text);
