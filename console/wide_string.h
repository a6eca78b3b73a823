// The console's UTF-16 text: std::wstring on Windows (WCHAR is wchar_t),
// char16_t elsewhere, so that its codec also builds natively for tests and
// fuzzing.
#pragma once

#include <string>
#include <string_view>

#include "platform/win32.h"

namespace gwconsole {

using WideString = std::basic_string<WCHAR>;
using WideStringView = std::basic_string_view<WCHAR>;

}  // namespace gwconsole
