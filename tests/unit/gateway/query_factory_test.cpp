// Creation by ProgID over stand-ins for the two platform steps: the class is
// instantiated only after the ProgID resolved, in every context, without an
// outer object, and a failure hands out no pointer.
#include "gateway/query_factory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gateway/query_interfaces.h"

namespace {

constexpr CLSID kResolved = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};

// Answers what it is told and records what it was given. One creation each.
class FakeCreation final : public ComCreation {
 public:
  HRESULT ResolveProgId(const WCHAR* progId, CLSID* clsid) override {
    calls.push_back("resolve");
    seenProgId = progId;
    if (resolveResult >= 0) *clsid = kResolved;
    return resolveResult;
  }
  HRESULT CreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object) override {
    calls.push_back("create");
    seenClsid = clsid;
    seenOuter = outer;
    seenContext = context;
    seenIid = iid;
    *object = createdObject;
    return createResult;
  }

  HRESULT resolveResult = S_OK;
  HRESULT createResult = S_OK;
  void* createdObject = nullptr;
  std::vector<std::string> calls;
  std::basic_string<WCHAR> seenProgId;
  CLSID seenClsid = {};
  const IUnknown* seenOuter = reinterpret_cast<const IUnknown*>(1);
  DWORD seenContext = 0;
  IID seenIid = {};
};

TEST(ProgIdQueryFactory, CreatesOnlyAfterTheProgIdResolves) {
  int object = 0;
  struct Row {
    const char* name;
    HRESULT resolve;
    HRESULT create;
    void* leftBehind;  // what the creation stand-in writes to the out place
    std::vector<std::string> calls;
    HRESULT result;
    void* handedOut;
  };
  const Row rows[] = {
      {"both succeed", S_OK, S_OK, &object, {"resolve", "create"}, S_OK, &object},
      {"creation answers S_FALSE", S_OK, S_FALSE, &object, {"resolve", "create"}, S_FALSE, &object},
      // Passed on as it came: the handlers tell a missing object from a failure.
      {"creation succeeds without an object", S_OK, S_OK, nullptr, {"resolve", "create"}, S_OK, nullptr},
      {"ProgID unknown", static_cast<HRESULT>(0x800401F3u), S_OK, &object, {"resolve"},
       static_cast<HRESULT>(0x800401F3u), nullptr},
      {"class not registered, junk left in the out place", S_OK, static_cast<HRESULT>(0x80040154u), &object,
       {"resolve", "create"}, static_cast<HRESULT>(0x80040154u), nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeCreation creation;
    creation.resolveResult = row.resolve;
    creation.createResult = row.create;
    creation.createdObject = row.leftBehind;
    ProgIdQueryFactory factory(creation);
    void* out = &creation;  // sentinel
    EXPECT_EQ(factory.CreateQuery(kGetIPRangesQueryProgId, IID_IGetIPRangesQuery, &out), row.result);
    EXPECT_EQ(creation.calls, row.calls);
    EXPECT_EQ(out, row.handedOut);
    EXPECT_TRUE(creation.seenProgId == kGetIPRangesQueryProgId);
    if (row.calls.size() == 2) {
      EXPECT_TRUE(IsEqualGUID(creation.seenClsid, kResolved));
      EXPECT_EQ(creation.seenOuter, nullptr);
      EXPECT_EQ(creation.seenContext, 0x17u);
      EXPECT_TRUE(IsEqualGUID(creation.seenIid, IID_IGetIPRangesQuery));
    }
  }
}

}  // namespace
