#include "gateway/registration_watch_win.h"

namespace {

constexpr WCHAR kClassesKey[] = L"Software\\Classes";
constexpr DWORD kWholeChange = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET;

// The path without its last key; empty for a key right under the root.
std::wstring ParentOf(const std::wstring& path) {
  const auto slash = path.find_last_of(L'\\');
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

}  // namespace

RegistryRegistrationWatch::RegistryRegistrationWatch() : m_hChanged(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

bool RegistryRegistrationWatch::WatchProgId(const WCHAR* progId) { return WatchClassesPath(progId); }

bool RegistryRegistrationWatch::WatchClass(REFCLSID clsid) {
  if (!WatchClassKey(clsid)) return false;
  // COM creates an emulating class in place of one treated as another.
  CLSID other = {};
  if (CoGetTreatAsClass(clsid, &other) == S_OK && !IsEqualCLSID(other, clsid)) return WatchClassKey(other);
  return true;
}

bool RegistryRegistrationWatch::WatchClassKey(REFCLSID clsid) {
  WCHAR text[40] = {};
  if (StringFromGUID2(clsid, text, 40) == 0) return false;
  return WatchClassesPath(std::wstring(L"CLSID\\") + text);
}

bool RegistryRegistrationWatch::WatchClassesPath(const std::wstring& path) {
  const std::wstring full = std::wstring(kClassesKey) + L"\\" + path;
  return WatchPath(HKEY_CURRENT_USER, full) && WatchPath(HKEY_LOCAL_MACHINE, full);
}

bool RegistryRegistrationWatch::WatchPath(HKEY root, const std::wstring& path) {
  if (!m_hChanged) return false;
  // The key itself, with all beneath it; its parent for the key's own end.
  if (Arm(root, path, true)) return Arm(root, ParentOf(path), false);
  // Missing: its nearest ancestor tells when the next key on the path comes.
  for (std::wstring ancestor = ParentOf(path);; ancestor = ParentOf(ancestor)) {
    if (Arm(root, ancestor, false)) return true;
    if (ancestor.empty()) return false;
  }
}

// False when the key cannot be opened or watched.
bool RegistryRegistrationWatch::Arm(HKEY root, const std::wstring& path, bool subtree) {
  for (const Watched& watched : m_vWatched) {
    if (watched.m_hRoot == root && watched.m_bSubtree == subtree && watched.m_sPath == path) return true;
  }
  UniqueHkey key;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_NOTIFY, key.Put()) != ERROR_SUCCESS) return false;
  const DWORD filter = subtree ? kWholeChange : REG_NOTIFY_CHANGE_NAME;
  if (RegNotifyChangeKeyValue(key.Get(), subtree ? TRUE : FALSE, filter, m_hChanged.Get(), TRUE) != ERROR_SUCCESS) {
    return false;
  }
  m_vKeys.push_back(std::move(key));
  m_vWatched.push_back(Watched{root, path, subtree});
  return true;
}

bool RegistryRegistrationWatch::Changed() {
  if (m_vKeys.empty()) return false;
  // A wait that fails cannot say nothing changed.
  return WaitForSingleObject(m_hChanged.Get(), 0) != WAIT_TIMEOUT;
}

void RegistryRegistrationWatch::Clear() {
  // Closing a key ends its watch; only then is the event quiet for good.
  m_vKeys.clear();
  m_vWatched.clear();
  if (m_hChanged) ResetEvent(m_hChanged.Get());
}
