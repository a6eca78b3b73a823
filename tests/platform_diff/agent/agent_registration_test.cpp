// TolvGatewayAgent.dll as COM finds it: registered by the agent_register
// fixture (regsvr32), created by ProgID with CoCreateInstance from both kinds
// of apartment; and its self-registration written into a private classes root.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "agent/agent_classes_win.h"
#include "platform/unique_owner_win.h"
#include "tests/platform_diff/agent/agent_copy.h"
#include "tests/support/wide_text.h"

namespace agent_test {
namespace {

using tolv_agent::CLSID_FindClientsQuery;
using tolv_agent::CLSID_GetIPRanges;
using tolv_agent::CLSID_GetMessageRecipientList;

struct Registered {
  const wchar_t* progId;
  const wchar_t* versionIndependent;
  const CLSID* clsid;
  const IID* iid;
};
const Registered kRegistered[] = {
    {kFindClientsQueryProgId, L"TolvGatewayAgent.FindClientsQuery", &CLSID_FindClientsQuery,
     &IID_IFindClientsQuery},
    {kGetIPRangesQueryProgId, L"TolvGatewayAgent.GetIPRanges", &CLSID_GetIPRanges, &IID_IGetIPRangesQuery},
    {kGetMessageRecipientListQueryProgId, L"TolvGatewayAgent.GetMessageRecipientList",
     &CLSID_GetMessageRecipientList, &IID_IGetMessageRecipientListQuery},
};

std::wstring GuidText(REFGUID g) {
  wchar_t text[40] = {};
  StringFromGUID2(g, text, 40);
  return text;
}

// The default (name null) or a named REG_SZ value; "<missing>" when absent.
std::wstring ReadValue(HKEY root, const std::wstring& subKey, const wchar_t* name) {
  wchar_t buffer[1024] = {};
  DWORD bytes = sizeof(buffer) - sizeof(wchar_t);
  const LONG rc = RegGetValueW(root, subKey.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &bytes);
  return rc == ERROR_SUCCESS ? std::wstring(buffer) : std::wstring(L"<missing>");
}

// Creates by ProgID as the gateway process does, and calls one operation
// through the interface's table to show that the pointer is usable here.
void CreateAndCall(const Registered& r, DWORD apartment) {
  const ComApartment joined(apartment);
  ASSERT_TRUE(SUCCEEDED(joined.Result()));
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(r.progId, &clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, *r.clsid)) << Printable(GuidText(clsid));
  ComPtr<IFindClientsQuery> object;  // any of the three: places 0 to 3 are alike
  const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, *r.iid, object.put());
  EXPECT_EQ(hr, S_OK) << std::hex << hr;
  if (object) {
    EXPECT_EQ(object->Reserved3(), E_NOTIMPL);
    // The only reference: the object is gone once it is given back.
    EXPECT_EQ(object.release()->Release(), 0u);
  }
}

TEST(AgentRegistration, EachProgIdCreatesItsClassFromBothApartments) {
  for (const auto& r : kRegistered) {
    SCOPED_TRACE(Printable(r.progId));
    {
      SCOPED_TRACE("multithreaded apartment");
      std::thread mta([&] { CreateAndCall(r, COINIT_MULTITHREADED); });
      mta.join();
    }
    {
      SCOPED_TRACE("single-threaded apartment");
      std::thread sta([&] { CreateAndCall(r, COINIT_APARTMENTTHREADED); });
      sta.join();
    }
  }
}

TEST(AgentRegistration, ClassesRootHoldsPathThreadingModelAndProgIds) {
  for (const auto& r : kRegistered) {
    SCOPED_TRACE(Printable(r.progId));
    const std::wstring clsid = GuidText(*r.clsid);
    const std::wstring server = L"CLSID\\" + clsid + L"\\InprocServer32";
    const std::wstring path = ReadValue(HKEY_CLASSES_ROOT, server, nullptr);
    // Another build tree may have registered its own copy: any absolute
    // path to an existing TolvGatewayAgent.dll is right.
    EXPECT_TRUE(path.size() > 3 && path[1] == L':' && path[2] == L'\\') << Printable(path);
    EXPECT_TRUE(path.ends_with(L"\\TolvGatewayAgent.dll")) << Printable(path);
    EXPECT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << Printable(path);
    EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, server, L"ThreadingModel"), L"Both");
    EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, std::wstring(r.progId) + L"\\CLSID", nullptr), clsid);
    EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, std::wstring(r.versionIndependent) + L"\\CurVer", nullptr), r.progId);
  }
}

// DllRegisterServer and DllUnregisterServer of a private copy, with
// HKEY_CLASSES_ROOT redirected for this process only, so the shared
// registration that other tests use stays as it is.
class AgentSelfRegistration : public ::testing::Test {
 protected:
  using Entry = HRESULT(STDAPICALLTYPE*)();

  void SetUp() override {
    ASSERT_TRUE(m_agent.loaded());
    m_pRegister = reinterpret_cast<Entry>(reinterpret_cast<void*>(m_agent.Export("DllRegisterServer")));
    m_pUnregister = reinterpret_cast<Entry>(reinterpret_cast<void*>(m_agent.Export("DllUnregisterServer")));
    ASSERT_TRUE(m_pRegister && m_pUnregister);
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, m_sPrivateRoot.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              m_root.put(), nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    m_root.reset();
    RegDeleteTreeW(HKEY_CURRENT_USER, m_sPrivateRoot.c_str());
  }

  // One entry point with the classes root redirected to the private one.
  HRESULT CallRedirected(Entry entry) {
    EXPECT_EQ(RegOverridePredefKey(HKEY_CLASSES_ROOT, m_root.get()), ERROR_SUCCESS);
    const HRESULT hr = entry();
    RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
    return hr;
  }

  bool Exists(const std::wstring& key) {
    UniqueHkey k;
    return RegOpenKeyExW(m_root.get(), key.c_str(), 0, KEY_READ, k.put()) == ERROR_SUCCESS;
  }

  // The keys that the agent's build shares with the other bitness's build.
  void ExpectProgIds(bool present) {
    for (const auto& r : kRegistered) {
      for (const std::wstring& key : {std::wstring(r.progId), std::wstring(r.versionIndependent)}) {
        EXPECT_EQ(Exists(key), present) << Printable(key);
      }
    }
  }

  AgentCopy m_agent{""};
  Entry m_pRegister = nullptr;
  Entry m_pUnregister = nullptr;
  const std::wstring m_sPrivateRoot = L"Software\\TolvTest\\Classes-" + std::to_wstring(GetCurrentProcessId());
  UniqueHkey m_root;
};

// The x86 build can ask the 64-bit view only through the view flag, which
// the redirection does not reach: it sees the shared prefix's real 64-bit
// view, where another build tree may have registered the x64 agent.
bool X86BuildSeesAnX64Agent() {
  if constexpr (sizeof(void*) == 8) {
    return false;
  } else {
    UniqueHkey key;
    const std::wstring subKey = L"CLSID\\" + GuidText(CLSID_FindClientsQuery) + L"\\InprocServer32";
    return RegOpenKeyExW(HKEY_CLASSES_ROOT, subKey.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.put()) ==
           ERROR_SUCCESS;
  }
}

TEST_F(AgentSelfRegistration, WritesAndRemovesEveryKeyUnderTheClassesRoot) {
  EXPECT_EQ(CallRedirected(m_pRegister), S_OK);
  for (const auto& r : kRegistered) {
    SCOPED_TRACE(Printable(r.progId));
    const std::wstring clsidKey = L"CLSID\\" + GuidText(*r.clsid);
    EXPECT_EQ(ReadValue(m_root.get(), clsidKey + L"\\InprocServer32", nullptr), m_agent.dllPath())
        << "the DLL's own absolute path";
    EXPECT_EQ(ReadValue(m_root.get(), clsidKey + L"\\InprocServer32", L"ThreadingModel"), L"Both");
    EXPECT_EQ(ReadValue(m_root.get(), clsidKey + L"\\ProgID", nullptr), r.progId);
    EXPECT_EQ(ReadValue(m_root.get(), std::wstring(r.progId) + L"\\CLSID", nullptr), GuidText(*r.clsid));
    EXPECT_EQ(ReadValue(m_root.get(), std::wstring(r.versionIndependent) + L"\\CLSID", nullptr), GuidText(*r.clsid));
  }

  EXPECT_EQ(CallRedirected(m_pUnregister), S_OK);
  EXPECT_EQ(CallRedirected(m_pUnregister), S_OK) << "unregistering twice is not an error";
  for (const auto& r : kRegistered) EXPECT_FALSE(Exists(L"CLSID\\" + GuidText(*r.clsid)));
  ExpectProgIds(X86BuildSeesAnX64Agent());
  // The shared registration is untouched.
  EXPECT_NE(ReadValue(HKEY_CLASSES_ROOT, std::wstring(kFindClientsQueryProgId) + L"\\CLSID", nullptr),
            L"<missing>");
}

// Both bitnesses' builds registered: the one that is unregistered takes its
// own view's classes and leaves the ProgIDs to the other, until that one
// goes too. From the x64 build the other (32-bit) view is WOW6432Node in the
// private root, planted here; the x86 build's other view is the real one.
TEST_F(AgentSelfRegistration, SharedProgIdsStayWhileTheOtherViewServesTheClass) {
  const bool x64 = sizeof(void*) == 8;
  if (x64) {
    for (const auto& r : kRegistered) {
      UniqueHkey planted;
      const std::wstring key = L"WOW6432Node\\CLSID\\" + GuidText(*r.clsid) + L"\\InprocServer32";
      ASSERT_EQ(RegCreateKeyExW(m_root.get(), key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, planted.put(),
                                nullptr),
                ERROR_SUCCESS);
    }
  }
  const bool otherServes = x64 || X86BuildSeesAnX64Agent();
  ASSERT_EQ(CallRedirected(m_pRegister), S_OK);
  ASSERT_EQ(CallRedirected(m_pUnregister), S_OK);
  for (const auto& r : kRegistered) EXPECT_FALSE(Exists(L"CLSID\\" + GuidText(*r.clsid)));
  ExpectProgIds(otherServes);
  if (x64) {
    SCOPED_TRACE("the other view's classes gone too");
    EXPECT_TRUE(Exists(L"WOW6432Node\\CLSID\\" + GuidText(CLSID_FindClientsQuery))) << "not ours to remove";
    ASSERT_EQ(RegDeleteTreeW(m_root.get(), L"WOW6432Node"), ERROR_SUCCESS);
    EXPECT_EQ(CallRedirected(m_pUnregister), S_OK);
    ExpectProgIds(false);
  }
}

}  // namespace
}  // namespace agent_test
