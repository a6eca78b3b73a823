// Creation that keeps the class objects of in-process servers, over
// stand-ins for the platform steps and the registration watch: one object
// per command from the kept class object, the whole way again after a
// change (with the old class object released first), and nothing kept for a
// class that no in-process server serves or whose registration cannot be
// watched.
#include "gateway/kept_class_query_factory.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "gateway/query_interfaces.h"

namespace {

using WString = std::basic_string<WCHAR>;

constexpr CLSID kFirstClass = {0x11111111, 0x1111, 0x1111, {1, 1, 1, 1, 1, 1, 1, 1}};
constexpr CLSID kSecondClass = {0x22222222, 0x2222, 0x2222, {2, 2, 2, 2, 2, 2, 2, 2}};
constexpr HRESULT kProgIdUnknown = static_cast<HRESULT>(0x800401F3u);
constexpr HRESULT kClassNotRegistered = static_cast<HRESULT>(0x80040154u);

// Everything the stand-ins were asked, in order.
using Calls = std::vector<std::string>;

// A class object that hands out `m_pObject` (and counts its references).
class FakeClassFactory final : public IClassFactory {
 public:
  FakeClassFactory(Calls& calls, const char* name) : m_calls(calls), m_sName(name) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The count starts at 0, not 1, so it shows just the references that callers hold. Reaching 0
  // destroys nothing, because the object is a member of FakeRegistry.
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_nRefs); }
  // Unlike AddRef this leaves an entry, so a test can check where the release falls among the
  // other calls.
  ULONG STDMETHODCALLTYPE Release() override {
    m_calls.push_back(std::string("release ") + m_sName);
    return static_cast<ULONG>(--m_nRefs);
  }
  // m_pObject is written even when m_nCreateResult is a failure, so a test can leave a stale
  // pointer behind and check that the factory does not hand it on.
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    m_calls.push_back(std::string("instance of ") + m_sName);
    EXPECT_EQ(outer, nullptr);
    EXPECT_TRUE(IsEqualIID(iid, IID_IFindClientsQuery));
    *object = m_pObject;
    return m_nCreateResult;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

  int m_nRefs = 0;
  void* m_pObject = nullptr;
  HRESULT m_nCreateResult = S_OK;

 private:
  Calls& m_calls;
  const char* m_sName;
};

// The registry as creation reads it: which class each ProgID names, and
// which classes an in-process server serves (by their class objects).
class FakeRegistry final : public ComCreation, public InprocClassObjects, public RegistrationWatch {
 public:
  HRESULT ResolveProgId(const WCHAR* progId, CLSID* clsid) override {
    m_calls.push_back("resolve");
    const auto found = m_progIds.find(progId);
    if (found == m_progIds.end()) return kProgIdUnknown;
    *clsid = found->second;
    return S_OK;
  }
  // Succeeds only for the first class, and only once a test has set m_pLocalObject. With its
  // default of null, a class without an in-process server is registered nowhere.
  HRESULT CreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID, void** object) override {
    m_calls.push_back("create in any context");
    EXPECT_EQ(outer, nullptr);
    EXPECT_EQ(context, 0x17u);
    *object = IsEqualCLSID(clsid, kFirstClass) ? m_pLocalObject : nullptr;
    return IsEqualCLSID(clsid, kFirstClass) && m_pLocalObject != nullptr ? S_OK : kClassNotRegistered;
  }
  // The reference added here passes to the caller, as COM asks of a returned interface pointer, so
  // a count of 1 after a command means that the factory still holds the class object. A class that
  // is not served yields null and no reference.
  HRESULT GetInprocClassObject(REFCLSID clsid, IClassFactory** factory) override {
    m_calls.push_back("class object");
    FakeClassFactory* served = IsEqualCLSID(clsid, kFirstClass)    ? m_pFirstServed
                               : IsEqualCLSID(clsid, kSecondClass) ? m_pSecondServed
                                                                   : nullptr;
    *factory = served;
    if (served == nullptr) return kClassNotRegistered;
    served->AddRef();
    return S_OK;
  }
  bool WatchProgId(const WCHAR*) override {
    m_calls.push_back("watch ProgID");
    return m_bWatchable;
  }
  bool WatchClass(REFCLSID) override {
    m_calls.push_back("watch class");
    return m_bWatchable;
  }
  // Not recorded, so the expected call lists say nothing about how often the factory asks.
  bool Changed() override { return m_bChanged; }
  // Resetting the flag lets one change cause one new reading; were it left set, the next command
  // would see a change again.
  void Clear() override {
    m_calls.push_back("clear watches");
    m_bChanged = false;
  }

  // Both class objects refer to this one list, so their entries and the registry's form a single
  // sequence.
  Calls m_calls;
  std::map<WString, CLSID> m_progIds{{kFindClientsQueryProgId, kFirstClass}};
  FakeClassFactory m_first{m_calls, "first"};
  FakeClassFactory m_second{m_calls, "second"};
  FakeClassFactory* m_pFirstServed = &m_first;
  FakeClassFactory* m_pSecondServed = &m_second;
  void* m_pLocalObject = nullptr;  // what a local server of the first class hands out
  bool m_bWatchable = true;
  bool m_bChanged = false;
};

// One command's creation: its result, and the object handed out.
struct Created {
  HRESULT m_nResult;
  void* m_pObject;
};
Created Create(QueryFactory& factory) {
  void* object = &factory;  // sentinel
  const HRESULT hr = factory.CreateQuery(kFindClientsQueryProgId, IID_IFindClientsQuery, &object);
  return Created{hr, object};
}

// What a command costs when nothing is kept yet. Each watch starts before the step that reads what
// it covers, so a registration altered in between is not missed.
const Calls kWholeWay = {"watch ProgID", "resolve", "watch class", "class object", "instance of first"};

TEST(KeptClassQueryFactory, LaterCommandsTakeTheirObjectFromTheKeptClassObject) {
  FakeRegistry registry;
  int object = 0;
  registry.m_first.m_pObject = &object;
  {
    // One registry fills the three constructor roles. The inner scope ends the factory's life
    // while the registry still exists, so what its destruction releases can be checked below.
    KeptClassQueryFactory factory(registry, registry, registry);
    for (int command = 1; command <= 3; ++command) {
      const Created created = Create(factory);
      EXPECT_EQ(created.m_nResult, S_OK);
      EXPECT_EQ(created.m_pObject, &object) << "command " << command;
    }
    // Three commands leave 5 + 1 + 1 = 7 entries: the second and third add only their instance.
    Calls expected = kWholeWay;
    expected.insert(expected.end(), {"instance of first", "instance of first"});
    EXPECT_EQ(registry.m_calls, expected);
    EXPECT_EQ(registry.m_first.m_nRefs, 1);
  }
  // Gone with the factory, and the watches with it.
  EXPECT_EQ(registry.m_first.m_nRefs, 0);
  EXPECT_EQ(registry.m_calls.back(), "clear watches");
}

// The steps run on one factory and build on each other: an expected list depends on what the step
// before left held and watched, so reordering the steps would break them.
TEST(KeptClassQueryFactory, AChangedRegistrationIsReadAgainAtTheNextCommand) {
  FakeRegistry registry;
  int first = 0;
  int second = 0;
  registry.m_first.m_pObject = &first;
  registry.m_second.m_pObject = &second;
  KeptClassQueryFactory factory(registry, registry, registry);
  ASSERT_EQ(Create(factory).m_pObject, &first);

  struct Step {
    const char* name;
    void (*change)(FakeRegistry&);
    HRESULT result;
    void* (*object)(FakeRegistry&);
    Calls calls;
  };
  // A release appears only where a class object was held. "registered again" clears the watches
  // without a release, because the failed readings before it kept no class object but had still
  // watched the ProgID.
  const Step steps[] = {
      {"re-registered to another class",
       [](FakeRegistry& r) { r.m_progIds[kFindClientsQueryProgId] = kSecondClass; },
       S_OK,
       [](FakeRegistry& r) { return r.m_second.m_pObject; },
       {"release first", "clear watches", "watch ProgID", "resolve", "watch class", "class object",
        "instance of second"}},
      {"unregistered",
       [](FakeRegistry& r) { r.m_progIds.clear(); },
       kProgIdUnknown,
       [](FakeRegistry&) -> void* { return nullptr; },
       {"release second", "clear watches", "watch ProgID", "resolve"}},
      {"still unregistered: read again, nothing kept",
       [](FakeRegistry&) {},
       kProgIdUnknown,
       [](FakeRegistry&) -> void* { return nullptr; },
       {"watch ProgID", "resolve"}},
      {"registered again",
       [](FakeRegistry& r) { r.m_progIds[kFindClientsQueryProgId] = kFirstClass; },
       S_OK,
       [](FakeRegistry& r) { return r.m_first.m_pObject; },
       {"clear watches", "watch ProgID", "resolve", "watch class", "class object", "instance of first"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change(registry);
    // The step's name decides this: rfind with position 0 returns 0 only for a name that begins
    // with "still", so that step alone runs without a change signalled. Renaming a step can alter
    // what it tests.
    registry.m_bChanged = std::string(step.name).rfind("still", 0) != 0;
    registry.m_calls.clear();
    const Created created = Create(factory);
    EXPECT_EQ(created.m_nResult, step.result);
    EXPECT_EQ(created.m_pObject, step.object(registry));
    EXPECT_EQ(registry.m_calls, step.calls);
  }
  // The second class object was let go when its ProgID disappeared. The first went from 1 to 0 at
  // the re-registration and back to 1 in the last step.
  EXPECT_EQ(registry.m_second.m_nRefs, 0);
  EXPECT_EQ(registry.m_first.m_nRefs, 1);
}

TEST(KeptClassQueryFactory, KeepsNothingForAClassNoInprocServerServesOrThatCannotBeWatched) {
  int object = 0;
  struct Row {
    const char* name;
    bool servedInProcess;
    bool watchable;
    HRESULT result;
    void* handedOut;
    Calls calls;  // per command, every command alike
  };
  // In the second row the failed ProgID watch already rules out keeping, so no class watch is
  // tried and the class object is released within the same command.
  const Row rows[] = {
      {"a local server's class",
       false,
       true,
       S_OK,
       &object,
       {"watch ProgID", "resolve", "watch class", "class object", "create in any context"}},
      {"an in-process class whose registration cannot be watched",
       true,
       false,
       S_OK,
       &object,
       {"watch ProgID", "resolve", "class object", "instance of first", "release first"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeRegistry registry;
    registry.m_first.m_pObject = &object;
    registry.m_pLocalObject = &object;
    if (!row.servedInProcess) registry.m_pFirstServed = nullptr;
    registry.m_bWatchable = row.watchable;
    KeptClassQueryFactory factory(registry, registry, registry);
    for (int command = 1; command <= 2; ++command) {
      registry.m_calls.clear();
      const Created created = Create(factory);
      EXPECT_EQ(created.m_nResult, row.result);
      EXPECT_EQ(created.m_pObject, row.handedOut);
      EXPECT_EQ(registry.m_calls, row.calls) << "command " << command;
    }
    // Checked while the factory is still alive, so a 0 cannot come from its destruction.
    EXPECT_EQ(registry.m_first.m_nRefs, 0) << "a class object is held between commands";
  }
}

TEST(KeptClassQueryFactory, FailuresHandOutNothingAndPassTheirCodeOn) {
  int junk = 0;
  struct Row {
    const char* name;
    bool known;
    bool servedInProcess;
    HRESULT instanceResult;
    HRESULT result;
  };
  // The second row fails twice over: no class object is served, and m_pLocalObject stays null, so
  // creation in any context fails too. In the third the class object itself is obtained and only
  // the instance is refused.
  const Row rows[] = {
      {"ProgID unknown", false, true, S_OK, kProgIdUnknown},
      {"class registered nowhere", true, false, S_OK, kClassNotRegistered},
      {"the kept class object refuses the interface, junk left behind", true, true, E_NOINTERFACE, E_NOINTERFACE},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeRegistry registry;
    if (!row.known) registry.m_progIds.clear();
    if (!row.servedInProcess) registry.m_pFirstServed = nullptr;
    registry.m_first.m_pObject = &junk;
    registry.m_first.m_nCreateResult = row.instanceResult;
    KeptClassQueryFactory factory(registry, registry, registry);
    // Twice: the second from the kept class object where there is one.
    for (int command = 1; command <= 2; ++command) {
      const Created created = Create(factory);
      EXPECT_EQ(created.m_nResult, row.result) << "command " << command;
      EXPECT_EQ(created.m_pObject, nullptr) << "command " << command;
    }
  }
}

}  // namespace
