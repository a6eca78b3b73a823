// The per-user setting that points TolvGatewayAgent.dll at another data
// file. It is one value in the shared Wine prefix, so this binary runs
// alone (RUN_SERIAL) and removes the value again.
#include <gtest/gtest.h>

#include <string>

#include "agent/agent_classes_win.h"
#include "tests/platform_diff/agent/agent_copy.h"

namespace agent_test {
namespace {

constexpr wchar_t kKey[] = L"SOFTWARE\\Tolv\\GatewayAgent";

class DirectoryFileSetting : public ::testing::Test {
 protected:
  void TearDown() override { RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"DirectoryFile"); }

  static void Set(DWORD type, const std::wstring& value) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"DirectoryFile", type, value.c_str(),
                              static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }

  // The departments the copy's browse answers with, or the failure.
  std::wstring Departments(HRESULT* hr = nullptr) {
    ComPtr<IFindClientsQuery> q;
    EXPECT_EQ(m_agent.Create(tolv_agent::CLSID_FindClientsQuery, IID_IFindClientsQuery, q.Put()), S_OK);
    if (!q.Get()) return L"<no object>";
    Bstr kind(L"departments");
    q->SetText1(kind.Get());
    Bstr result;
    const HRESULT got = q->Execute(result.Put());
    if (hr) *hr = got;
    return result.text();
  }

  AgentCopy m_agent{"department|Beside the DLL\n"};
  AgentCopy m_other{"department|From the setting\n"};  // only its data file is used
};

TEST_F(DirectoryFileSetting, WinsOverTheFileBesideTheDllUntilRemoved) {
  ASSERT_TRUE(m_agent.loaded());
  const std::wstring dir = m_other.dllPath().substr(0, m_other.dllPath().rfind(L'\\'));
  const std::wstring file = dir + L"\\sample-directory.txt";

  EXPECT_EQ(Departments(), L"Beside the DLL\n");
  Set(REG_SZ, file);
  EXPECT_EQ(Departments(), L"From the setting\n");

  ASSERT_TRUE(SetEnvironmentVariableW(L"TOLV_TEST_DATA_DIR", dir.c_str()));
  Set(REG_EXPAND_SZ, L"%TOLV_TEST_DATA_DIR%\\sample-directory.txt");
  EXPECT_EQ(Departments(), L"From the setting\n");

  Set(REG_SZ, dir + L"\\no-such-file.txt");
  HRESULT hr = S_OK;
  Departments(&hr);
  EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) << "a setting that names no file is not ignored";

  Set(REG_SZ, L"");
  EXPECT_EQ(Departments(), L"Beside the DLL\n") << "an empty setting counts as none";
  ASSERT_EQ(RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"DirectoryFile"), ERROR_SUCCESS);
  EXPECT_EQ(Departments(), L"Beside the DLL\n");
}

}  // namespace
}  // namespace agent_test
