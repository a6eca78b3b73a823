/*
 * Sets up a private, loaded copy of the agent DLL for a test and takes it down again. The
 * constructor makes a temp folder, copies the built DLL into it, writes the data file if one is
 * given and loads the copy; a step that fails records a test failure and leaves the module handle
 * null. Later calls go through the DLL's exports, from class object to factory to object. The
 * destructor checks the lock count before it unloads, so a test must release its objects first.
 */
#include "tests/platform_diff/agent/agent_copy.h"

#include <atomic>
#include <cstring>

#include "platform/unique_owner_win.h"

namespace agent_test {
namespace {

// The first call measures and the second converts. The byte count is explicit, so no terminator
// ends up in the string. Zero bytes return early because MultiByteToWideChar fails on a zero
// length.
std::wstring FromUtf8(const char* utf8, int bytes) {
  if (bytes == 0) return {};
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, bytes, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, bytes, out.data(), n);
  return out;
}

bool WriteWholeFile(const std::wstring& path, const char* bytes) {
  const UniqueFileHandle f(
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f) return false;
  DWORD written = 0;
  const auto size = static_cast<DWORD>(std::strlen(bytes));
  return WriteFile(f.Get(), bytes, size, &written, nullptr) && written == size;
}

}  // namespace

std::wstring BuiltAgentPath() {
  const char* unixPath = TOLV_AGENT_DLL;  // set by CMake: the built DLL's path
  return L"Z:" + FromUtf8(unixPath, static_cast<int>(std::strlen(unixPath)));
}

std::wstring Wide(const char8_t* utf8) {
  const auto* p = reinterpret_cast<const char*>(utf8);
  return FromUtf8(p, static_cast<int>(std::strlen(p)));
}

AgentCopy::AgentCopy(const char* dataFile) {
  static std::atomic<int> serial{0};
  WCHAR temp[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  if (n == 0 || n > MAX_PATH) {
    ADD_FAILURE() << "GetTempPathW failed: " << GetLastError();
    return;
  }
  // The process id keeps parallel test processes apart and the counter separates copies within one
  // process. Each path is new, so LoadLibraryW maps a separate module with its own globals.
  m_sDir = std::wstring(temp) + L"tolv-agent-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(++serial);
  if (!CreateDirectoryW(m_sDir.c_str(), nullptr)) {
    ADD_FAILURE() << "CreateDirectoryW failed: " << GetLastError();
    return;
  }
  m_sDll = m_sDir + L"\\TolvGatewayAgent.dll";
  if (!CopyFileW(BuiltAgentPath().c_str(), m_sDll.c_str(), TRUE)) {
    ADD_FAILURE() << "cannot copy the built agent: " << GetLastError();
    return;
  }
  if (dataFile != nullptr && !WriteWholeFile(m_sDir + L"\\sample-directory.txt", dataFile)) {
    ADD_FAILURE() << "cannot write the data file: " << GetLastError();
    return;
  }
  m_hModule = LoadLibraryW(m_sDll.c_str());
  if (m_hModule == nullptr) ADD_FAILURE() << "LoadLibraryW failed: " << GetLastError();
}

AgentCopy::~AgentCopy() {
  if (m_hModule != nullptr) {
    // A test that leaked an object would leave the DLL in use.
    EXPECT_EQ(CanUnloadNow(), S_OK) << "objects or locks still alive at the end of the test";
    FreeLibrary(m_hModule);
  }
  // Deletion follows FreeLibrary because Windows refuses to delete a loaded DLL, and
  // RemoveDirectoryW takes only an empty folder.
  if (!m_sDir.empty()) {
    DeleteFileW((m_sDir + L"\\sample-directory.txt").c_str());
    DeleteFileW(m_sDll.c_str());
    RemoveDirectoryW(m_sDir.c_str());
  }
}

FARPROC AgentCopy::Export(const char* name) const { return m_hModule ? GetProcAddress(m_hModule, name) : nullptr; }

HRESULT AgentCopy::CanUnloadNow() const {
  auto fn = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(reinterpret_cast<void*>(Export("DllCanUnloadNow")));
  return fn ? fn() : E_UNEXPECTED;
}

HRESULT AgentCopy::GetClassObject(REFCLSID clsid, REFIID riid, void** ppv) const {
  auto fn = reinterpret_cast<HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**)>(
      reinterpret_cast<void*>(Export("DllGetClassObject")));
  return fn ? fn(clsid, riid, ppv) : E_UNEXPECTED;
}

// The factory reference is dropped on return, so the caller holds just the new object.
HRESULT AgentCopy::Create(REFCLSID clsid, REFIID riid, void** ppv) const {
  ComPtr<IClassFactory> factory;
  const HRESULT hr = GetClassObject(clsid, IID_IClassFactory, factory.Put());
  if (FAILED(hr)) return hr;
  return factory->CreateInstance(nullptr, riid, ppv);
}

}  // namespace agent_test
