#include "shell/registry_show_setting_win.h"

#include "platform/unique_owner_win.h"

namespace {

const WCHAR kSettingsKey[] = L"SOFTWARE\\Brackwater Ltd\\Orlenza\\NotificationConsole\\Settings";
const WCHAR kShowValue[] = L"ShowGWComms";

}  // namespace

bool RegistryShowSetting::QueryValue(BYTE* buffer, DWORD& size) {
  UniqueHkey key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, key.Put()) != ERROR_SUCCESS) {
    return false;
  }
  // The type is not examined; more than the buffer holds fails the query.
  return RegQueryValueExW(key.Get(), kShowValue, nullptr, nullptr, buffer, &size) == ERROR_SUCCESS;
}
