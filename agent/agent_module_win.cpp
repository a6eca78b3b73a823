// TolvGatewayAgent.dll's module: its entry point, the lock count that
// DllCanUnloadNow reports, the class factory and self-registration.
#include <atomic>
#include <new>
#include <string>

#include "agent/agent_classes_win.h"
#include "agent/com_object_win.h"
#include "platform/fail_stop.h"
#include "platform/unique_owner_win.h"

namespace tolv_agent {
namespace {

HMODULE g_hModule = nullptr;
std::atomic<long> g_nLocks{0};

// A factory for one class; it holds the module lock while it lives.
class ClassFactory final : public UnknownObject<IClassFactory> {
 public:
  explicit ClassFactory(const ClassEntry& entry) : UnknownObject(IID_IClassFactory), m_entry(entry) {}

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    return m_entry.m_pCreate(riid, ppv);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock) {
      ModuleAddRef();
    } else {
      ModuleRelease();
    }
    return S_OK;
  }

 private:
  const ClassEntry& m_entry;
};

// Tests of a client's "agent cannot be created" path set this variable in
// the client's environment; the classes then refuse to hand out factories.
bool RefusesCreation() {
  WCHAR value[8] = {};
  const DWORD n = GetEnvironmentVariableW(L"TOLV_AGENT_REFUSE_CREATE", value, 8);
  return n == 1 && value[0] == L'1';
}

std::wstring GuidText(REFGUID guid) {
  WCHAR text[40] = {};
  const int n = StringFromGUID2(guid, text, 40);
  TOLV_REQUIRE(n == 39);  // "{8-4-4-4-12}" and its terminator always fit
  return text;
}

LONG SetValue(const std::wstring& subKey, const WCHAR* name, const std::wstring& value) {
  UniqueHkey key;
  const LONG rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_SET_VALUE, nullptr, key.Put(), nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  return RegSetValueExW(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR)));
}

LONG DeleteTree(const std::wstring& subKey) {
  const LONG rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, subKey.c_str());
  return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

std::wstring ModulePath() {
  std::wstring path(32768, L'\0');
  const DWORD n = GetModuleFileNameW(g_hModule, path.data(), static_cast<DWORD>(path.size()));
  if (n == 0 || n >= path.size()) return {};
  path.resize(n);
  return path;
}

LONG RegisterOneClass(const ClassEntry& c, const std::wstring& dllPath) {
  const std::wstring clsidKey = L"CLSID\\" + GuidText(*c.m_pClsid);
  const std::wstring clsid = GuidText(*c.m_pClsid);
  const struct {
    std::wstring key;
    const WCHAR* name;
    std::wstring value;
  } values[] = {
      {clsidKey, nullptr, c.m_sDescription},
      {clsidKey + L"\\InprocServer32", nullptr, dllPath},
      // "Both": the process calls from the multithreaded apartment, where an
      // "Apartment" class would need a proxy that this custom interface lacks.
      {clsidKey + L"\\InprocServer32", L"ThreadingModel", L"Both"},
      {clsidKey + L"\\ProgID", nullptr, c.m_sProgId},
      {clsidKey + L"\\VersionIndependentProgID", nullptr, c.m_sVersionIndependentProgId},
      {c.m_sProgId, nullptr, c.m_sDescription},
      {std::wstring(c.m_sProgId) + L"\\CLSID", nullptr, clsid},
      {c.m_sVersionIndependentProgId, nullptr, c.m_sDescription},
      {std::wstring(c.m_sVersionIndependentProgId) + L"\\CLSID", nullptr, clsid},
      {std::wstring(c.m_sVersionIndependentProgId) + L"\\CurVer", nullptr, c.m_sProgId},
  };
  for (const auto& v : values) {
    const LONG rc = SetValue(v.key, v.name, v.value);
    if (rc != ERROR_SUCCESS) return rc;
  }
  return ERROR_SUCCESS;
}

// Whether the other bitness's build still serves this class: whether the
// other registry view has its InprocServer32. CLSID keys exist once per
// view; the ProgID keys are shared by both.
//
// From the x64 build the 32-bit view's classes are HKCR\WOW6432Node\CLSID,
// a path in the classes root this process writes to, so a root that the
// caller has redirected (RegOverridePredefKey) is the one asked. The x86
// build reaches the 64-bit view only with KEY_WOW64_64KEY, and only under
// WoW64: a 32-bit Windows has no other view.
bool OtherViewServes(const ClassEntry& c) {
  const std::wstring classKey = GuidText(*c.m_pClsid) + L"\\InprocServer32";
  UniqueHkey key;
  if constexpr (sizeof(void*) == 8) {
    const std::wstring subKey = L"WOW6432Node\\CLSID\\" + classKey;
    return RegOpenKeyExW(HKEY_CLASSES_ROOT, subKey.c_str(), 0, KEY_QUERY_VALUE, key.Put()) == ERROR_SUCCESS;
  } else {
    BOOL wow64 = FALSE;
    if (!IsWow64Process(GetCurrentProcess(), &wow64) || !wow64) return false;
    const std::wstring subKey = L"CLSID\\" + classKey;
    return RegOpenKeyExW(HKEY_CLASSES_ROOT, subKey.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.Put()) ==
           ERROR_SUCCESS;
  }
}

// Our own view's CLSID key always; the shared ProgID keys only when the
// other bitness's build is not registered too, or its process would lose
// the ProgIDs it creates its objects by.
LONG UnregisterOneClass(const ClassEntry& c) {
  LONG first = DeleteTree(L"CLSID\\" + GuidText(*c.m_pClsid));
  if (OtherViewServes(c)) return first;
  for (const std::wstring& key : {std::wstring(c.m_sProgId), std::wstring(c.m_sVersionIndependentProgId)}) {
    const LONG rc = DeleteTree(key);
    if (first == ERROR_SUCCESS) first = rc;
  }
  return first;
}

}  // namespace

void ModuleAddRef() { ++g_nLocks; }
void ModuleRelease() {
  const long before = g_nLocks.fetch_sub(1);
  TOLV_REQUIRE(before > 0);  // more releases than locks
}
HMODULE ModuleHandle() { return g_hModule; }

}  // namespace tolv_agent

using namespace tolv_agent;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_hModule = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  const ClassEntry* entry = FindClass(rclsid);
  if (entry == nullptr || RefusesCreation()) return CLASS_E_CLASSNOTAVAILABLE;
  const ComPtr<ClassFactory> factory(new (std::nothrow) ClassFactory(*entry));
  if (!factory) return E_OUTOFMEMORY;
  return factory->QueryInterface(riid, ppv);  // the creation reference goes with `factory`
}

STDAPI DllCanUnloadNow() { return g_nLocks.load() == 0 ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() {
  return Guarded([] {
    const std::wstring path = ModulePath();
    if (path.empty()) return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    for (const ClassEntry* c = ClassesBegin(); c != ClassesEnd(); ++c) {
      const LONG rc = RegisterOneClass(*c, path);
      if (rc != ERROR_SUCCESS) {
        // Leave nothing half registered.
        for (const ClassEntry* u = ClassesBegin(); u != ClassesEnd(); ++u) UnregisterOneClass(*u);
        return HRESULT_FROM_WIN32(static_cast<DWORD>(rc));
      }
    }
    return S_OK;
  });
}

STDAPI DllUnregisterServer() {
  return Guarded([] {
    LONG first = ERROR_SUCCESS;
    for (const ClassEntry* c = ClassesBegin(); c != ClassesEnd(); ++c) {
      const LONG rc = UnregisterOneClass(*c);
      if (first == ERROR_SUCCESS) first = rc;
    }
    return first == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(first));
  });
}
