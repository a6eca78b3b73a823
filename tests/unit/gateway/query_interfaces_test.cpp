// The query interfaces' binary layout: each named operation must run when its
// place in the table of operations is called directly, as a COM client in
// another module calls it. The places are written out here on purpose, not
// taken from the header, so a shifted declaration shows up as a wrong call.
#include "gateway/query_interfaces.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/query_stub.h"
#include "tests/support/wide_text.h"

namespace {

// Calls the operation at `place` of a COM object's table with `args` after
// the interface pointer, bypassing every C++ name.
using Slot = void (*)();
template <class... A>
HRESULT CallPlace(void* object, int place, A... args) {
  Slot* table = *static_cast<Slot**>(object);
  using Fn = HRESULT(STDMETHODCALLTYPE*)(void*, A...);
  return reinterpret_cast<Fn>(table[place])(object, args...);
}

// Shared bookkeeping: which operation ran, with what.
struct Journal {
  std::vector<std::string> calls;
  HRESULT Note(std::string call) {
    calls.push_back(std::move(call));
    return 0;
  }
  HRESULT Unused(const char* name) {
    calls.push_back(name);
    return E_NOTIMPL;
  }
  ULONG refs = 1;
};

#define TOLV_FAKE_UNUSED(place, name, params) \
  HRESULT STDMETHODCALLTYPE name() override { return journal.Unused(#name); }

// Places 0 to 11, alike in every query interface but for the form of
// Execute's out value (cleared, as the callers check).
template <class Interface, class ExecuteOut>
struct FakeQuery : QueryStub<Interface, FakeQuery<Interface, ExecuteOut>> {
  Journal journal;
  HRESULT OnQueryInterface(REFIID, void** out) {
    *out = nullptr;
    journal.calls.push_back("QueryInterface");
    return E_NOINTERFACE;
  }
  ULONG OnAddRef() {
    journal.calls.push_back("AddRef");
    return ++journal.refs;
  }
  ULONG OnRelease() {
    journal.calls.push_back("Release");
    return --journal.refs;
  }
  HRESULT OnUnused(const char* place) { return journal.Unused(place); }
  HRESULT OnText(const char* setter, BSTR t) { return journal.Note(std::string(setter) + "(" + Printable(t) + ")"); }
  HRESULT STDMETHODCALLTYPE Execute(ExecuteOut* out) override {
    *out = ExecuteOut{};
    return journal.Note("Execute");
  }
};

struct FakeFindClients final : FakeQuery<IFindClientsQuery, BSTR> {
  TOLV_FAKE_UNUSED(14, Reserved14, ())
  HRESULT STDMETHODCALLTYPE SetNumber(LONG n) override { return journal.Note("SetNumber(" + std::to_string(n) + ")"); }
  HRESULT STDMETHODCALLTYPE SetFlags(LONG n) override { return journal.Note("SetFlags(" + std::to_string(n) + ")"); }
  HRESULT STDMETHODCALLTYPE SetNameText(BSTR t) override { return journal.Note("SetNameText(" + Printable(t) + ")"); }
  HRESULT STDMETHODCALLTYPE SetPartialName(BSTR t) override {
    return journal.Note("SetPartialName(" + Printable(t) + ")");
  }
};

struct FakeGetIPRanges final : FakeQuery<IGetIPRangesQuery, LONG> {
  HRESULT STDMETHODCALLTYPE GetRange(LONG index, BSTR* low, BSTR* high, BSTR* label, LONG* value) override {
    *low = nullptr;
    *high = nullptr;
    *label = nullptr;
    *value = 0;
    return journal.Note("GetRange(" + std::to_string(index) + ")");
  }
  HRESULT STDMETHODCALLTYPE SetFlags(LONG n) override { return journal.Note("SetFlags(" + std::to_string(n) + ")"); }
};

struct FakeGetMessageRecipientList final : FakeQuery<IGetMessageRecipientListQuery, BSTR> {
  TOLV_FAKE_UNUSED(12, Reserved12, ())
  TOLV_FAKE_UNUSED(13, Reserved13, ())
  TOLV_FAKE_UNUSED(14, Reserved14, ())
  TOLV_FAKE_UNUSED(15, Reserved15, ())
  TOLV_FAKE_UNUSED(16, Reserved16, ())
  TOLV_FAKE_UNUSED(17, Reserved17, ())
  TOLV_FAKE_UNUSED(18, Reserved18, ())
  TOLV_FAKE_UNUSED(19, Reserved19, ())
  TOLV_FAKE_UNUSED(20, Reserved20, ())
  TOLV_FAKE_UNUSED(21, Reserved21, ())
  TOLV_FAKE_UNUSED(22, Reserved22, ())
  HRESULT STDMETHODCALLTYPE SetQueryText(BSTR t) override {
    return journal.Note("SetQueryText(" + Printable(t) + ")");
  }
};

WCHAR g_text[] = TOLV_W("abc");

// One operation reached through its place: what to pass, what must run.
struct PlaceCase {
  int place;
  void (*call)(void* object, int place);
  const char* expected;
};

void CallNoArgs(void* object, int place) { CallPlace(object, place); }
void CallWithText(void* object, int place) { CallPlace(object, place, static_cast<BSTR>(g_text)); }
void CallWithNumber(void* object, int place) { CallPlace(object, place, static_cast<LONG>(-1234)); }
void CallWithOutText(void* object, int place) {
  BSTR out = g_text;  // sentinel: the fake must overwrite it
  CallPlace(object, place, &out);
  EXPECT_EQ(out, nullptr) << "place " << place;
}
void CallWithOutCount(void* object, int place) {
  LONG count = 0x5EED;
  CallPlace(object, place, &count);
  EXPECT_EQ(count, 0) << "place " << place;
}
void CallGetRange(void* object, int place) {
  BSTR low = g_text, high = g_text, label = g_text;
  LONG value = 0x5EED;
  CallPlace(object, place, static_cast<LONG>(41), &low, &high, &label, &value);
  EXPECT_EQ(low, nullptr);
  EXPECT_EQ(high, nullptr);
  EXPECT_EQ(label, nullptr);
  EXPECT_EQ(value, 0);
}

template <class Fake>
void CheckPlaces(const std::vector<PlaceCase>& cases) {
  for (const PlaceCase& c : cases) {
    Fake fake;
    c.call(static_cast<IUnknown*>(&fake), c.place);
    ASSERT_EQ(fake.journal.calls.size(), 1u) << "place " << c.place;
    EXPECT_EQ(fake.journal.calls[0], c.expected) << "place " << c.place;
  }
}

// Places 1 to 11 of every query interface (0 is checked on its own), then
// the interface's own places.
std::vector<PlaceCase> PlacesOf(void (*callExecute)(void*, int), std::initializer_list<PlaceCase> own) {
  std::vector<PlaceCase> cases = {
      {1, CallNoArgs, "AddRef"},
      {2, CallNoArgs, "Release"},
      {3, CallNoArgs, "Reserved3"},
      {4, CallNoArgs, "Reserved4"},
      {5, CallNoArgs, "Reserved5"},
      {6, CallNoArgs, "Reserved6"},
      {7, callExecute, "Execute"},
      {8, CallWithText, "SetText1(abc)"},
      {9, CallWithText, "SetText2(abc)"},
      {10, CallWithText, "SetText3(abc)"},
      {11, CallWithText, "SetText4(abc)"},
  };
  cases.insert(cases.end(), own);
  return cases;
}

TEST(QueryInterfaces, FindClientsQueryOperationsSitAtTheirPlaces) {
  CheckPlaces<FakeFindClients>(PlacesOf(CallWithOutText, {
      {12, CallWithNumber, "SetNumber(-1234)"},
      {13, CallWithNumber, "SetFlags(-1234)"},
      {14, CallNoArgs, "Reserved14"},
      {15, CallWithText, "SetNameText(abc)"},
      {16, CallWithText, "SetPartialName(abc)"},
  }));
}

TEST(QueryInterfaces, GetIPRangesQueryOperationsSitAtTheirPlaces) {
  CheckPlaces<FakeGetIPRanges>(PlacesOf(CallWithOutCount, {
      {12, CallGetRange, "GetRange(41)"},
      {13, CallWithNumber, "SetFlags(-1234)"},
  }));
}

TEST(QueryInterfaces, GetMessageRecipientListQueryOperationsSitAtTheirPlaces) {
  CheckPlaces<FakeGetMessageRecipientList>(PlacesOf(CallWithOutText, {
      {12, CallNoArgs, "Reserved12"},
      {22, CallNoArgs, "Reserved22"},
      {23, CallWithText, "SetQueryText(abc)"},
  }));
}

TEST(QueryInterfaces, QueryInterfaceSitsAtPlaceZero) {
  FakeFindClients fake;
  void* out = &fake;
  CallPlace(static_cast<IUnknown*>(&fake), 0, &IID_IUnknown, &out);
  ASSERT_EQ(fake.journal.calls.size(), 1u);
  EXPECT_EQ(fake.journal.calls[0], "QueryInterface");
  EXPECT_EQ(out, nullptr);
}

// The names the agent registers, and the identifiers in the byte order that
// COM compares and stores them.
TEST(QueryInterfaces, ProgIdsAndIdentifiersAreTheRegisteredOnes) {
  EXPECT_EQ(Printable(kFindClientsQueryProgId), "TolvGatewayAgent.FindClientsQuery.1");
  EXPECT_EQ(Printable(kGetIPRangesQueryProgId), "TolvGatewayAgent.GetIPRanges.1");
  EXPECT_EQ(Printable(kGetMessageRecipientListQueryProgId), "TolvGatewayAgent.GetMessageRecipientList.1");
  struct Row {
    const IID* iid;
    unsigned char bytes[16];
  };
  const Row rows[] = {
      {&IID_IFindClientsQuery,
       {0x7D, 0xDF, 0xE0, 0xE1, 0xC5, 0x35, 0xB0, 0x42, 0xA3, 0x85, 0xC0, 0x6B, 0x1D, 0xE8, 0x35, 0xAC}},
      {&IID_IGetIPRangesQuery,
       {0x05, 0x0E, 0xB7, 0xEE, 0x98, 0x2B, 0xA9, 0x45, 0xA1, 0xC4, 0x34, 0x26, 0xBA, 0xCB, 0x3F, 0xA6}},
      {&IID_IGetMessageRecipientListQuery,
       {0x82, 0xE3, 0xC9, 0x0E, 0xEF, 0x0B, 0xB8, 0x4F, 0xBD, 0x4D, 0x20, 0xC5, 0x84, 0x99, 0x24, 0x70}},
  };
  for (const Row& row : rows) {
    static_assert(sizeof(IID) == 16);
    const auto* got = reinterpret_cast<const unsigned char*>(row.iid);
    EXPECT_EQ(std::vector<unsigned char>(got, got + 16), std::vector<unsigned char>(row.bytes, row.bytes + 16));
  }
}

}  // namespace
