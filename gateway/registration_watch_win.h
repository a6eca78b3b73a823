// The registry keys that creation by ProgID reads, watched with
// RegNotifyChangeKeyValue. Windows target only.
//
// COM reads a ProgID's key and its class's key (InprocServer32 and the rest
// beneath it) from HKEY_CLASSES_ROOT, which merges HKCU\Software\Classes
// over HKLM\Software\Classes: both are watched, each in the registry view
// of the process's own bitness, which is the one its COM reads (an x86
// process's class keys are those under WOW6432Node). A key is watched with
// its subtree, and its parent for the key's own deletion or creation; a key
// that does not exist is watched through its nearest existing ancestor, for
// the creation of the next key on its path. Every watch signals one event,
// so a look is one wait with no timeout, and none while nothing is watched.
#pragma once

#include <string>
#include <vector>

#include "gateway/kept_class_query_factory.h"
#include "platform/unique_owner_win.h"
#include "platform/win32.h"

class RegistryRegistrationWatch final : public RegistrationWatch {
 public:
  RegistryRegistrationWatch();

  bool WatchProgId(const WCHAR* progId) override;
  // The class's key, and that of the class it is treated as, if any.
  bool WatchClass(REFCLSID clsid) override;
  bool Changed() override;
  void Clear() override;

 private:
  bool WatchClassKey(REFCLSID clsid);
  // Under Software\Classes of both HKCU and HKLM.
  bool WatchClassesPath(const std::wstring& path);
  bool WatchPath(HKEY root, const std::wstring& path);
  bool Arm(HKEY root, const std::wstring& path, bool subtree);

  struct Watched {
    HKEY m_hRoot;
    std::wstring m_sPath;
    bool m_bSubtree;
  };

  // Manual-reset: set by any watch, reset only by Clear.
  UniqueHandle m_hChanged;
  std::vector<UniqueHkey> m_vKeys;
  // What m_vKeys watch, so that a key is watched once however often asked.
  std::vector<Watched> m_vWatched;
};
