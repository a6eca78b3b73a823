// Creation by ProgID over stand-ins for the two platform operations: the
// class is instantiated only after the ProgID resolved, in every context,
// without an outer object, and a failure hands out no pointer.
#include "gateway/query_factory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gateway/query_interfaces.h"

namespace {

// What the stand-ins were given and are to answer. One creation at a time.
struct Platform {
  HRESULT resolveResult = S_OK;
  HRESULT createResult = S_OK;
  void* createdObject = nullptr;
  std::vector<std::string> calls;
  std::basic_string<WCHAR> progId;
  CLSID clsidCreated = {};
  const IUnknown* outer = reinterpret_cast<const IUnknown*>(1);
  DWORD context = 0;
  IID iid = {};
};
Platform g_platform;

constexpr CLSID kResolved = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};

HRESULT Resolve(const WCHAR* progId, CLSID* clsid) {
  g_platform.calls.push_back("resolve");
  g_platform.progId = progId;
  if (g_platform.resolveResult >= 0) *clsid = kResolved;
  return g_platform.resolveResult;
}

HRESULT Create(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object) {
  g_platform.calls.push_back("create");
  g_platform.clsidCreated = clsid;
  g_platform.outer = outer;
  g_platform.context = context;
  g_platform.iid = iid;
  *object = g_platform.createdObject;
  return g_platform.createResult;
}

TEST(ProgIdQueryFactory, CreatesOnlyAfterTheProgIdResolves) {
  int object = 0;
  struct Row {
    const char* name;
    HRESULT resolve;
    HRESULT create;
    void* leftBehind;  // what the creation stand-in writes to the out place
    std::vector<std::string> calls;
    HRESULT result;
    bool handsOut;
  };
  const Row rows[] = {
      {"both succeed", S_OK, S_OK, &object, {"resolve", "create"}, S_OK, true},
      {"creation answers S_FALSE", S_OK, S_FALSE, &object, {"resolve", "create"}, S_FALSE, true},
      {"ProgID unknown", static_cast<HRESULT>(0x800401F3u), S_OK, &object, {"resolve"},
       static_cast<HRESULT>(0x800401F3u), false},
      {"class not registered, junk left in the out place", S_OK, static_cast<HRESULT>(0x80040154u), &object,
       {"resolve", "create"}, static_cast<HRESULT>(0x80040154u), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    g_platform = Platform{};
    g_platform.resolveResult = row.resolve;
    g_platform.createResult = row.create;
    g_platform.createdObject = row.leftBehind;
    ProgIdQueryFactory factory({Resolve, Create});
    void* out = &g_platform;  // sentinel
    EXPECT_EQ(factory.CreateQuery(kGetIPRangesQueryProgId, IID_IGetIPRangesQuery, &out), row.result);
    EXPECT_EQ(g_platform.calls, row.calls);
    EXPECT_EQ(out, row.handsOut ? static_cast<void*>(&object) : nullptr);
    EXPECT_TRUE(g_platform.progId == kGetIPRangesQueryProgId);
    if (row.calls.size() == 2) {
      EXPECT_TRUE(IsEqualGUID(g_platform.clsidCreated, kResolved));
      EXPECT_EQ(g_platform.outer, nullptr);
      EXPECT_EQ(g_platform.context, 0x17u);
      EXPECT_TRUE(IsEqualGUID(g_platform.iid, IID_IGetIPRangesQuery));
    }
  }
}

}  // namespace
