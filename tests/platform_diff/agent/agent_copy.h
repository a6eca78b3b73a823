// Test helpers for TolvGatewayAgent.dll: a private copy of the DLL in its
// own folder, with a data file of the test's choosing beside it, loaded with
// LoadLibraryW and reached through DllGetClassObject. Nothing here touches
// the shared registration, so these tests run beside every other one.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "gateway/query_interfaces.h"
#include "platform/unique_owner.h"
#include "platform/win32.h"

namespace agent_test {

// A BSTR owned by the test: freed once, whatever happened.
class Bstr : public UniqueBstr {
 public:
  Bstr() = default;
  explicit Bstr(const wchar_t* text) : UniqueBstr(SysAllocString(text)) {}
  std::wstring text() const { return Get() ? std::wstring(Get(), SysStringLen(Get())) : std::wstring(); }
};

// The built DLL, as the test process sees it (Wine maps Z: to /).
std::wstring BuiltAgentPath();

// UTF-8 bytes to a wide string (test data is written in UTF-8 source).
std::wstring Wide(const char8_t* utf8);

class AgentCopy {
 public:
  // dataFile null: no sample-directory.txt beside the copy.
  explicit AgentCopy(const char* dataFile);
  ~AgentCopy();
  AgentCopy(const AgentCopy&) = delete;
  AgentCopy& operator=(const AgentCopy&) = delete;

  bool loaded() const { return m_hModule != nullptr; }
  const std::wstring& dllPath() const { return m_sDll; }
  HRESULT CanUnloadNow() const;
  HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** ppv) const;
  // Makes an object of clsid through its factory and asks it for riid.
  HRESULT Create(REFCLSID clsid, REFIID riid, void** ppv) const;
  FARPROC Export(const char* name) const;

 private:
  std::wstring m_sDir;
  std::wstring m_sDll;
  HMODULE m_hModule = nullptr;
};

}  // namespace agent_test
