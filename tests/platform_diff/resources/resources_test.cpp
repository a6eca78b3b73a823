// The compiled resources as Windows sees them: the icon groups and their
// images, the class menu, the manifest and the version block.
//
// By default the test inspects its own module, which links tolv_resources
// exactly as TolvGWComms.exe does. With TOLV_RESOURCE_MODULE set to a file
// name it inspects that file instead (the packaging check on the real .exe).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32.h"
#include "resources/resource_ids.h"
#include "resources/tolv_version.h"

#include <winver.h>

// The numbers are fixed outside this program (the class registration and the
// loader look for them); the header must not drift from them.
static_assert(IDI_TOLVGWCOMMS == 107 && IDI_SMALL == 108);
static_assert(IDC_TOLVGWCOMMS == 109 && IDM_CLEARLOG == 32771 && IDM_EXIT == 105);
static_assert(IDR_MANIFEST == 1, "the loader reads an .exe's manifest from resource 1");

namespace {

struct ModuleUnderTest {
  HMODULE handle = nullptr;
  std::wstring path;
};

const ModuleUnderTest& Module() {
  static const ModuleUnderTest module = [] {
    ModuleUnderTest m;
    wchar_t buffer[MAX_PATH] = {};
    DWORD n = GetEnvironmentVariableW(L"TOLV_RESOURCE_MODULE", buffer, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
      m.path = buffer;
      m.handle = LoadLibraryExW(buffer, nullptr,
                                LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    } else {
      m.handle = GetModuleHandleW(nullptr);
      n = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
      m.path.assign(buffer, n);
    }
    return m;
  }();
  return module;
}

// A file named by TOLV_RESOURCE_MODULE that does not load must fail the run:
// a null module would make every lookup below search this test's own module.
class ModuleLoads : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_NE(Module().handle, nullptr) << "cannot load the module to inspect, error " << GetLastError();
  }
};
const auto* const kModuleLoads = ::testing::AddGlobalTestEnvironment(new ModuleLoads);

struct Bytes {
  const std::uint8_t* data = nullptr;
  DWORD size = 0;
};

Bytes FindBytes(LPCWSTR name, LPCWSTR type) {
  HMODULE module = Module().handle;
  HRSRC info = FindResourceW(module, name, type);
  if (info == nullptr) return {};
  HGLOBAL loaded = LoadResource(module, info);
  if (loaded == nullptr) return {};
  return {static_cast<const std::uint8_t*>(LockResource(loaded)), SizeofResource(module, info)};
}

std::uint16_t U16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(U16(p)) | (static_cast<std::uint32_t>(U16(p + 2)) << 16);
}
std::uint32_t U32BigEndian(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

// One entry of an RT_GROUP_ICON directory: 6 bytes of header, then 14 bytes
// per image (width, height, colours, reserved, planes, bit count, bytes, id).
struct GroupEntry {
  int width, height, colours, planes, bits;
  DWORD bytes;
  WORD id;
};

struct Group {
  int reserved = -1, type = -1;
  std::vector<GroupEntry> entries;
  Bytes raw;
};

Group ReadGroup(int id) {
  Group group;
  group.raw = FindBytes(MAKEINTRESOURCEW(id), RT_GROUP_ICON);
  const Bytes& b = group.raw;
  if (b.data == nullptr || b.size < 6) return group;
  group.reserved = U16(b.data);
  group.type = U16(b.data + 2);
  const int count = U16(b.data + 4);
  if (b.size < 6u + 14u * static_cast<unsigned>(count)) return group;
  for (int i = 0; i < count; ++i) {
    const std::uint8_t* e = b.data + 6 + 14 * i;
    group.entries.push_back({e[0], e[1], e[2], U16(e + 4), U16(e + 6), U32(e + 8), U16(e + 12)});
  }
  return group;
}

// The images each icon group must hold: (size in pixels, bits per pixel).
const std::vector<std::pair<int, int>> kImages = {
    {16, 8}, {32, 8}, {48, 8}, {256, 8}, {16, 32}, {32, 32}, {48, 32}, {64, 32}, {256, 32}};

int RealSize(const GroupEntry& e) { return e.width == 0 ? 256 : e.width; }

struct IconSize {
  LONG width = 0, height = 0;
};

IconSize SizeOf(HICON icon) {
  ICONINFO info = {};
  if (!GetIconInfo(icon, &info)) return {};
  BITMAP colour = {};
  IconSize result;
  if (info.hbmColor != nullptr && GetObjectW(info.hbmColor, sizeof colour, &colour) != 0) {
    result = {colour.bmWidth, colour.bmHeight};
  }
  if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
  return result;
}

// Draws the icon at its size over a solid background and returns the pixels
// (0x00RRGGBB, top row first).
std::vector<std::uint32_t> DrawOver(HICON icon, int size, std::uint32_t background) {
  BITMAPINFO bmi = {};
  bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
  bmi.bmiHeader.biWidth = size;
  bmi.bmiHeader.biHeight = -size;  // top-down
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP dib = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  std::vector<std::uint32_t> pixels;
  if (dc != nullptr && dib != nullptr && bits != nullptr) {
    auto* p = static_cast<std::uint32_t*>(bits);
    std::fill(p, p + size * size, background);
    HGDIOBJ old = SelectObject(dc, dib);
    if (DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL)) {
      GdiFlush();
      pixels.assign(p, p + size * size);
    }
    SelectObject(dc, old);
  }
  if (dib != nullptr) DeleteObject(dib);
  if (dc != nullptr) DeleteDC(dc);
  return pixels;
}

int Channel(std::uint32_t rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFF); }

class IconGroup : public ::testing::TestWithParam<int> {};

TEST_P(IconGroup, ListsTheNineImagesWithSize256WrittenAsZero) {
  const Group group = ReadGroup(GetParam());
  ASSERT_NE(group.raw.data, nullptr) << "no RT_GROUP_ICON " << GetParam();
  EXPECT_EQ(group.reserved, 0);
  EXPECT_EQ(group.type, 1) << "1 marks an icon (2 would be a cursor)";

  std::vector<std::tuple<int, int, int>> expected, listed;
  for (auto [size, bits] : kImages) expected.emplace_back(size % 256, size % 256, bits);
  for (const GroupEntry& e : group.entries) {
    listed.emplace_back(e.width, e.height, e.bits);
    EXPECT_EQ(e.planes, 1) << "image " << e.id;
    EXPECT_EQ(e.colours, 0) << "image " << e.id << ": 8 bits and more list no colour count";
  }
  std::sort(expected.begin(), expected.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, expected);
}

TEST_P(IconGroup, EveryImageIsStoredAndDecodesAtItsSize) {
  const Group group = ReadGroup(GetParam());
  ASSERT_FALSE(group.entries.empty());
  for (const GroupEntry& e : group.entries) {
    SCOPED_TRACE("image " + std::to_string(e.id) + " (" + std::to_string(RealSize(e)) + " px, " +
                 std::to_string(e.bits) + " bpp)");
    const int size = RealSize(e);
    const Bytes image = FindBytes(MAKEINTRESOURCEW(e.id), RT_ICON);
    ASSERT_NE(image.data, nullptr) << "RT_ICON missing";
    EXPECT_EQ(image.size, e.bytes) << "the directory's byte count disagrees with the image";
    ASSERT_GE(image.size, 40u);

    static const std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (std::memcmp(image.data, kPng, 8) == 0) {
      EXPECT_EQ(size, 256) << "only the 256-pixel images are stored as PNG";
      EXPECT_EQ(std::memcmp(image.data + 12, "IHDR", 4), 0);
      EXPECT_EQ(U32BigEndian(image.data + 16), 256u);
      EXPECT_EQ(U32BigEndian(image.data + 20), 256u);
    } else {
      // BITMAPINFOHEADER of an icon: the height counts the colour and the AND bitmap.
      EXPECT_EQ(U32(image.data), 40u);
      EXPECT_EQ(static_cast<int>(U32(image.data + 4)), size);
      EXPECT_EQ(static_cast<int>(U32(image.data + 8)), 2 * size);
      EXPECT_EQ(U16(image.data + 14), e.bits);
      const std::uint32_t palette = e.bits == 8 ? 256u * 4u : 0u;
      const std::uint32_t colour = static_cast<std::uint32_t>(((size * e.bits + 31) / 32) * 4 * size);
      const std::uint32_t mask = static_cast<std::uint32_t>(((size + 31) / 32) * 4 * size);
      EXPECT_EQ(image.size, 40u + palette + colour + mask) << "colour bitmap or AND mask short";
    }

    HICON icon = CreateIconFromResourceEx(const_cast<PBYTE>(image.data), image.size, TRUE,
                                          0x00030000, size, size, LR_DEFAULTCOLOR);
    ASSERT_NE(icon, nullptr) << "rejected, error " << GetLastError();
    const IconSize made = SizeOf(icon);
    EXPECT_EQ(made.width, size);
    EXPECT_EQ(made.height, size);
    DestroyIcon(icon);
  }
}

// Both designs are a rounded tile: its corners let the background through,
// its middle is the tile's blue (0x1B4F72) whatever lies behind it.
TEST_P(IconGroup, ImagesShowTheTileWithTransparentCorners) {
  const Group group = ReadGroup(GetParam());
  ASSERT_FALSE(group.entries.empty());
  for (const GroupEntry& e : group.entries) {
    const int size = RealSize(e);
    SCOPED_TRACE("image " + std::to_string(e.id) + " (" + std::to_string(size) + " px, " +
                 std::to_string(e.bits) + " bpp)");
    const Bytes image = FindBytes(MAKEINTRESOURCEW(e.id), RT_ICON);
    ASSERT_NE(image.data, nullptr);
    HICON icon = CreateIconFromResourceEx(const_cast<PBYTE>(image.data), image.size, TRUE,
                                          0x00030000, size, size, LR_DEFAULTCOLOR);
    ASSERT_NE(icon, nullptr);
    const std::vector<std::uint32_t> on_black = DrawOver(icon, size, 0x000000);
    const std::vector<std::uint32_t> on_white = DrawOver(icon, size, 0xFFFFFF);
    DestroyIcon(icon);
    ASSERT_EQ(on_black.size(), static_cast<size_t>(size * size));
    ASSERT_EQ(on_white.size(), on_black.size());

    EXPECT_NE(on_black[0], on_white[0]) << "top-left corner is opaque";
    const size_t last = on_black.size() - 1;
    EXPECT_NE(on_black[last], on_white[last]) << "bottom-right corner is opaque";
    const size_t middle = static_cast<size_t>((size / 2) * size + size / 2);
    EXPECT_EQ(on_black[middle], on_white[middle]) << "middle is not opaque";
    const std::uint32_t got = on_black[middle];
    const int tolerance = 12;  // the 8-bit palette and the edge blending
    EXPECT_NEAR(Channel(got, 16), 0x1B, tolerance) << std::hex << "red of 0x" << got;
    EXPECT_NEAR(Channel(got, 8), 0x4F, tolerance) << std::hex << "green of 0x" << got;
    EXPECT_NEAR(Channel(got, 0), 0x72, tolerance) << std::hex << "blue of 0x" << got;
  }
}

// What the window class and the task bar do: ask the group for one size.
TEST_P(IconGroup, LoadImageFindsEverySize) {
  for (int size : {16, 32, 48, 64, 256}) {
    SCOPED_TRACE(std::to_string(size) + " px");
    HANDLE loaded = LoadImageW(Module().handle, MAKEINTRESOURCEW(GetParam()), IMAGE_ICON, size,
                               size, LR_DEFAULTCOLOR);
    ASSERT_NE(loaded, nullptr) << "error " << GetLastError();
    HICON icon = static_cast<HICON>(loaded);
    const IconSize made = SizeOf(icon);
    EXPECT_EQ(made.width, size);
    EXPECT_EQ(made.height, size);
    DestroyIcon(icon);
  }
}

INSTANTIATE_TEST_SUITE_P(Resources, IconGroup, ::testing::Values(IDI_TOLVGWCOMMS, IDI_SMALL),
                         [](const ::testing::TestParamInfo<int>& param) {
                           return param.param == IDI_TOLVGWCOMMS ? std::string("Large")
                                                                : std::string("Small");
                         });

std::wstring MenuText(HMENU menu, UINT item, UINT flags) {
  wchar_t text[64] = {};
  const int n = GetMenuStringW(menu, item, text, 64, flags);
  return std::wstring(text, static_cast<size_t>(std::max(n, 0)));
}

TEST(ClassMenu, FilePopupHoldsClearLogAndExit) {
  HMENU bar = LoadMenuW(Module().handle, MAKEINTRESOURCEW(IDC_TOLVGWCOMMS));
  ASSERT_NE(bar, nullptr) << "error " << GetLastError();
  ASSERT_EQ(GetMenuItemCount(bar), 1);
  EXPECT_EQ(MenuText(bar, 0, MF_BYPOSITION), L"&File");
  HMENU file = GetSubMenu(bar, 0);
  ASSERT_NE(file, nullptr) << "\"&File\" is not a popup";

  struct Item {
    UINT id;
    const wchar_t* text;
  };
  const Item items[] = {{IDM_CLEARLOG, L"Clear Log"}, {IDM_EXIT, L"E&xit"}};
  ASSERT_EQ(GetMenuItemCount(file), 2);
  for (UINT pos = 0; pos < 2; ++pos) {
    SCOPED_TRACE(items[pos].id);
    MENUITEMINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_FTYPE | MIIM_SUBMENU | MIIM_STATE;
    ASSERT_TRUE(GetMenuItemInfoW(file, pos, TRUE, &info));
    EXPECT_EQ(info.wID, items[pos].id);
    EXPECT_EQ(info.fType, static_cast<UINT>(MFT_STRING));
    EXPECT_EQ(info.hSubMenu, nullptr);
    EXPECT_EQ(info.fState & (MFS_DISABLED | MFS_CHECKED), 0u);
    EXPECT_EQ(MenuText(file, pos, MF_BYPOSITION), items[pos].text);
    // The window procedure sees only the identifier: it must reach the item
    // from the menu bar, through the popup.
    EXPECT_EQ(MenuText(bar, items[pos].id, MF_BYCOMMAND), items[pos].text);
  }
  DestroyMenu(bar);
}

std::string ManifestText() {
  const Bytes b = FindBytes(MAKEINTRESOURCEW(IDR_MANIFEST), RT_MANIFEST);
  return b.data == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(b.data), b.size);
}

TEST(Manifest, AsksForTheCallersLevelWithoutUiAccess) {
  const std::string text = ManifestText();
  ASSERT_FALSE(text.empty()) << "no RT_MANIFEST 1";
  const size_t start = text.find("<requestedExecutionLevel");
  ASSERT_NE(start, std::string::npos);
  const size_t end = text.find("/>", start);
  ASSERT_NE(end, std::string::npos);
  const std::string element = text.substr(start, end - start);
  EXPECT_NE(element.find("level=\"asInvoker\""), std::string::npos) << element;
  EXPECT_NE(element.find("uiAccess=\"false\""), std::string::npos) << element;
  EXPECT_EQ(text.find("requireAdministrator"), std::string::npos);
  EXPECT_EQ(text.find("highestAvailable"), std::string::npos);
}

TEST(Manifest, LoaderAcceptsIt) {
  // A manifest the loader cannot parse stops the process from starting on
  // Windows; building an activation context from it parses it the same way.
  ACTCTXW context = {};
  context.cbSize = sizeof context;
  context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  context.lpSource = Module().path.c_str();
  context.lpResourceName = MAKEINTRESOURCEW(IDR_MANIFEST);
  HANDLE handle = CreateActCtxW(&context);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE) << "error " << GetLastError();
  ReleaseActCtx(handle);
}

class VersionBlock : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::wstring& path = Module().path;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version block, error " << GetLastError();
    m_vBlock.resize(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, m_vBlock.data()));
  }

  template <typename T>
  const T* Query(const std::wstring& sub_block, UINT* length) {
    void* value = nullptr;
    *length = 0;
    if (!VerQueryValueW(m_vBlock.data(), sub_block.c_str(), &value, length)) return nullptr;
    return static_cast<const T*>(value);
  }

  std::vector<std::uint8_t> m_vBlock;
};

// The version is the one in VERSION, in the fixed part as in the strings.
TEST_F(VersionBlock, FixedPartIsTheReleaseVersionOfAnApplication) {
  UINT length = 0;
  const auto* fixed = Query<VS_FIXEDFILEINFO>(L"\\", &length);
  ASSERT_NE(fixed, nullptr);
  ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  constexpr DWORD kHigh = (TOLV_VERSION_MAJOR << 16) | TOLV_VERSION_MINOR;
  constexpr DWORD kLow = TOLV_VERSION_PATCH << 16;
  EXPECT_EQ(fixed->dwFileVersionMS, kHigh);
  EXPECT_EQ(fixed->dwFileVersionLS, kLow);
  EXPECT_EQ(fixed->dwProductVersionMS, kHigh);
  EXPECT_EQ(fixed->dwProductVersionLS, kLow);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u) << "marked debug, pre-release or patched";
}

TEST_F(VersionBlock, StringsNameTheProductInUsEnglish) {
  UINT length = 0;
  const auto* translation = Query<WORD>(L"\\VarFileInfo\\Translation", &length);
  ASSERT_NE(translation, nullptr);
  ASSERT_GE(length, 4u);
  EXPECT_EQ(translation[0], 0x0409) << "language";
  EXPECT_EQ(translation[1], 1200) << "code page (UTF-16)";

  wchar_t table[64] = {};
  wsprintfW(table, L"\\StringFileInfo\\%04x%04x\\", translation[0], translation[1]);
  const struct {
    const wchar_t* name;
    const wchar_t* value;
  } strings[] = {
      {L"CompanyName", L"Tolv"},
      {L"ProductName", L"Tolv Gateway Comms"},
      {L"FileDescription", L"Tolv Gateway Comms"},
      {L"FileVersion", TOLV_VERSION_WIDE},
      {L"ProductVersion", TOLV_VERSION_WIDE},
      {L"OriginalFilename", L"TolvGWComms.exe"},
  };
  for (const auto& s : strings) {
    SCOPED_TRACE(std::string(s.name, s.name + lstrlenW(s.name)));
    const auto* value = Query<wchar_t>(std::wstring(table) + s.name, &length);
    ASSERT_NE(value, nullptr) << "missing";
    EXPECT_EQ(std::wstring(value), s.value);
  }
}

}  // namespace
