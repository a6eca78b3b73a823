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
    m_vCalls.push_back("resolve");
    m_sSeenProgId = progId;
    if (m_nResolveResult >= 0) *clsid = kResolved;
    return m_nResolveResult;
  }
  HRESULT CreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object) override {
    m_vCalls.push_back("create");
    m_seenClsid = clsid;
    m_pSeenOuter = outer;
    m_nSeenContext = context;
    m_seenIid = iid;
    *object = m_pCreatedObject;
    return m_nCreateResult;
  }

  HRESULT m_nResolveResult = S_OK;
  HRESULT m_nCreateResult = S_OK;
  void* m_pCreatedObject = nullptr;
  std::vector<std::string> m_vCalls;
  std::basic_string<WCHAR> m_sSeenProgId;
  CLSID m_seenClsid = {};
  const IUnknown* m_pSeenOuter = reinterpret_cast<const IUnknown*>(1);
  DWORD m_nSeenContext = 0;
  IID m_seenIid = {};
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
    creation.m_nResolveResult = row.resolve;
    creation.m_nCreateResult = row.create;
    creation.m_pCreatedObject = row.leftBehind;
    ProgIdQueryFactory factory(creation);
    void* out = &creation;  // sentinel
    EXPECT_EQ(factory.CreateQuery(kGetIPRangesQueryProgId, IID_IGetIPRangesQuery, &out), row.result);
    EXPECT_EQ(creation.m_vCalls, row.calls);
    EXPECT_EQ(out, row.handedOut);
    EXPECT_TRUE(creation.m_sSeenProgId == kGetIPRangesQueryProgId);
    if (row.calls.size() == 2) {
      EXPECT_TRUE(IsEqualGUID(creation.m_seenClsid, kResolved));
      EXPECT_EQ(creation.m_pSeenOuter, nullptr);
      EXPECT_EQ(creation.m_nSeenContext, 0x17u);
      EXPECT_TRUE(IsEqualGUID(creation.m_seenIid, IID_IGetIPRangesQuery));
    }
  }
}

}  // namespace
