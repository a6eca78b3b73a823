// TolvGatewayAgent.dll as COM finds it: registered by the agent_register
// fixture (regsvr32), created by ProgID with CoCreateInstance from both kinds
// of apartment; and its self-registration written into a private classes root.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "agent/agent_classes_win.h"
#include "platform/unique_owner_win.h"
#include "tests/platform_diff/agent/agent_copy.h"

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

std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// Creates by ProgID as the gateway process does, and calls one operation
// through the interface's table to show that the pointer is usable here.
void CreateAndCall(const Registered& r, DWORD apartment) {
  const ComApartment joined(apartment);
  ASSERT_TRUE(SUCCEEDED(joined.Result()));
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(r.progId, &clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, *r.clsid)) << Narrow(GuidText(clsid));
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
    SCOPED_TRACE(Narrow(r.progId));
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
    SCOPED_TRACE(Narrow(r.progId));
    const std::wstring clsid = GuidText(*r.clsid);
    const std::wstring server = L"CLSID\\" + clsid + L"\\InprocServer32";
    const std::wstring path = ReadValue(HKEY_CLASSES_ROOT, server, nullptr);
    // Another build tree may have registered its own copy: any absolute
    // path to an existing TolvGatewayAgent.dll is right.
    EXPECT_TRUE(path.size() > 3 && path[1] == L':' && path[2] == L'\\') << Narrow(path);
    EXPECT_TRUE(path.ends_with(L"\\TolvGatewayAgent.dll")) << Narrow(path);
    EXPECT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << Narrow(path);
    EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, server, L"ThreadingModel"), L"Both");
    EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, std::wstring(r.progId) + L"\\CLSID", nullptr), clsid);
    EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, std::wstring(r.versionIndependent) + L"\\CurVer", nullptr), r.progId);
  }
}

// DllRegisterServer and DllUnregisterServer of a private copy, with
// HKEY_CLASSES_ROOT redirected for this process only, so the shared
// registration that other tests use stays as it is.
TEST(AgentSelfRegistration, WritesAndRemovesEveryKeyUnderTheClassesRoot) {
  AgentCopy agent("");
  ASSERT_TRUE(agent.loaded());
  using Entry = HRESULT(STDAPICALLTYPE*)();
  auto doRegister = reinterpret_cast<Entry>(reinterpret_cast<void*>(agent.Export("DllRegisterServer")));
  auto doUnregister = reinterpret_cast<Entry>(reinterpret_cast<void*>(agent.Export("DllUnregisterServer")));
  ASSERT_TRUE(doRegister && doUnregister);

  const std::wstring privateRoot = L"Software\\TolvTest\\Classes-" + std::to_wstring(GetCurrentProcessId());
  UniqueHkey root;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, privateRoot.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            root.put(), nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegOverridePredefKey(HKEY_CLASSES_ROOT, root.get()), ERROR_SUCCESS);
  const HRESULT registered = doRegister();
  RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);

  EXPECT_EQ(registered, S_OK);
  for (const auto& r : kRegistered) {
    SCOPED_TRACE(Narrow(r.progId));
    const std::wstring clsidKey = L"CLSID\\" + GuidText(*r.clsid);
    EXPECT_EQ(ReadValue(root.get(), clsidKey + L"\\InprocServer32", nullptr), agent.dllPath())
        << "the DLL's own absolute path";
    EXPECT_EQ(ReadValue(root.get(), clsidKey + L"\\InprocServer32", L"ThreadingModel"), L"Both");
    EXPECT_EQ(ReadValue(root.get(), clsidKey + L"\\ProgID", nullptr), r.progId);
    EXPECT_EQ(ReadValue(root.get(), std::wstring(r.progId) + L"\\CLSID", nullptr), GuidText(*r.clsid));
    EXPECT_EQ(ReadValue(root.get(), std::wstring(r.versionIndependent) + L"\\CLSID", nullptr), GuidText(*r.clsid));
  }

  ASSERT_EQ(RegOverridePredefKey(HKEY_CLASSES_ROOT, root.get()), ERROR_SUCCESS);
  const HRESULT unregistered = doUnregister();
  const HRESULT again = doUnregister();
  RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);

  EXPECT_EQ(unregistered, S_OK);
  EXPECT_EQ(again, S_OK) << "unregistering twice is not an error";
  for (const auto& r : kRegistered) {
    for (const std::wstring& key :
         {L"CLSID\\" + GuidText(*r.clsid), std::wstring(r.progId), std::wstring(r.versionIndependent)}) {
      UniqueHkey k;
      EXPECT_EQ(RegOpenKeyExW(root.get(), key.c_str(), 0, KEY_READ, k.put()), ERROR_FILE_NOT_FOUND) << Narrow(key);
    }
  }
  // The shared registration is untouched.
  EXPECT_NE(ReadValue(HKEY_CLASSES_ROOT, std::wstring(kFindClientsQueryProgId) + L"\\CLSID", nullptr),
            L"<missing>");
  root.reset();
  RegDeleteTreeW(HKEY_CURRENT_USER, privateRoot.c_str());
}

}  // namespace
}  // namespace agent_test
