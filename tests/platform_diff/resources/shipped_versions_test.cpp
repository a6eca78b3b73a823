// Every shipped binary carries a version block with the release's version
// (from VERSION), its own file name and the right file type, as Explorer's
// Details tab and an installer read them.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32.h"
#include "resources/tolv_version.h"

#include <winver.h>

namespace {

struct Shipped {
  const wchar_t* path;  // as Wine sees the build tree
  const wchar_t* originalName;
  DWORD fileType;
};

void PrintTo(const Shipped& s, std::ostream* os) {
  const std::wstring name(s.originalName);
  *os << std::string(name.begin(), name.end());
}

class ShippedVersion : public ::testing::TestWithParam<Shipped> {};

const wchar_t* Text(const std::vector<std::uint8_t>& block, const std::wstring& name) {
  void* value = nullptr;
  UINT length = 0;
  const std::wstring path = L"\\StringFileInfo\\040904b0\\" + name;
  if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || length == 0) return nullptr;
  return static_cast<const wchar_t*>(value);
}

TEST_P(ShippedVersion, CarriesTheReleaseVersionAndItsOwnName) {
  const Shipped& s = GetParam();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(s.path, &ignored);
  ASSERT_GT(size, 0u) << "no version block, error " << GetLastError();
  std::vector<std::uint8_t> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(s.path, 0, size, block.data()));

  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", &value, &length));
  ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>((TOLV_VERSION_MAJOR << 16) | TOLV_VERSION_MINOR));
  EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(TOLV_VERSION_PATCH << 16));
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
  EXPECT_EQ(fixed->dwFileType, s.fileType);

  for (const wchar_t* name : {L"FileVersion", L"ProductVersion", L"OriginalFilename", L"ProductName"}) {
    const std::wstring wide(name);
    ASSERT_NE(Text(block, name), nullptr) << "no string " << std::string(wide.begin(), wide.end());
  }
  EXPECT_EQ(std::wstring(Text(block, L"FileVersion")), TOLV_VERSION_WIDE);
  EXPECT_EQ(std::wstring(Text(block, L"ProductVersion")), TOLV_VERSION_WIDE);
  EXPECT_EQ(std::wstring(Text(block, L"OriginalFilename")), s.originalName);
  EXPECT_EQ(std::wstring(Text(block, L"ProductName")), L"Tolv Gateway Comms");
}

INSTANTIATE_TEST_SUITE_P(
    Binaries, ShippedVersion,
    ::testing::Values(Shipped{TOLV_PROCESS_PATH, L"TolvGWComms.exe", VFT_APP},
                      Shipped{TOLV_CONSOLE_PATH, L"gwconsole.exe", VFT_APP},
                      Shipped{TOLV_AGENT_PATH, L"TolvGatewayAgent.dll", VFT_DLL}));

}  // namespace
