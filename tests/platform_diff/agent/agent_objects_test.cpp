// TolvGatewayAgent.dll's objects called through their interfaces, as the
// gateway process calls them, on a private copy of the DLL and its data.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "agent/agent_classes_win.h"
#include "platform/unique_owner_win.h"
#include "tests/platform_diff/agent/agent_copy.h"

namespace agent_test {
namespace {

using tolv_agent::CLSID_FindClientsQuery;
using tolv_agent::CLSID_GetIPRanges;
using tolv_agent::CLSID_GetMessageRecipientList;

// The data most tests here read. The second range is labelled fail, which makes GetRange fail for
// that index, and the third carries a negative value to show that the sign survives. The letter c
// is written \x63 after another escape because a hex escape takes every hex digit that follows:
// \x85c would be read as one number.
constexpr char kData[] =
    "department|Sales\n"
    "department|Wholesale\n"
    "department|Dzia\xC5\x82 \xC5\x81\xC4\x85\x63zno\xC5\x9B\x63i\n"  // Dział Łączności
    "pc|SALES-01|Sales\n"
    "pc|WHS-01|Wholesale\n"
    "range|10.0.0.1|10.0.0.9|Lab|3\n"
    "range|10.0.0.10|10.0.0.19|fail|4\n"
    "range|192.168.1.1|192.168.1.50|Office|-7\n"
    "recipient|Anna Nowak|Sales\n"
    "recipient|Ivan Petrov|Engineering\n";

// Each test gets a new copy of the DLL, so its lock count and kept data start fresh. Pointers
// local to a test body are released before m_agent is destroyed, which the lock check in
// ~AgentCopy relies on.
class AgentObjects : public ::testing::Test {
 protected:
  AgentCopy m_agent{kData};
  void SetUp() override { ASSERT_TRUE(m_agent.loaded()); }
};

struct ClassCase {
  const char* name;
  const CLSID* clsid;
  const IID* iid;
};
// Pairs each class with the one query interface it implements; the tests that must hold for every
// class loop over this table.
const ClassCase kClassCases[] = {
    {"FindClientsQuery", &CLSID_FindClientsQuery, &IID_IFindClientsQuery},
    {"GetIPRanges", &CLSID_GetIPRanges, &IID_IGetIPRangesQuery},
    {"GetMessageRecipientList", &CLSID_GetMessageRecipientList, &IID_IGetMessageRecipientListQuery},
};

TEST_F(AgentObjects, EachClassAnswersOnlyIUnknownAndItsOwnInterface) {
  for (const auto& c : kClassCases) {
    SCOPED_TRACE(c.name);
    // Held as IUnknown although it is filled with the class's own interface: each COM interface
    // begins with the IUnknown methods, so one loop body serves all three classes.
    ComPtr<IUnknown> own;
    ASSERT_EQ(m_agent.Create(*c.clsid, *c.iid, own.Put()), S_OK);
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(own->QueryInterface(IID_IUnknown, unknown.Put()), S_OK);
    EXPECT_EQ(unknown.Get(), own.Get()) << "one interface, one identity";

    for (const IID* other : {&IID_IFindClientsQuery, &IID_IGetIPRangesQuery,
                             &IID_IGetMessageRecipientListQuery, &IID_IDispatch, &IID_IClassFactory}) {
      if (IsEqualIID(*other, *c.iid)) continue;
      // The junk value proves that a refused call writes null to the output pointer, as COM
      // requires, and does not just leave it alone.
      void* p = reinterpret_cast<void*>(0xdeadbeef);
      EXPECT_EQ(own->QueryInterface(*other, &p), E_NOINTERFACE);
      EXPECT_EQ(p, nullptr);
      p = reinterpret_cast<void*>(0xdeadbeef);
      // Here the refusal comes during creation. An object made and then not released by the
      // factory would keep the lock count up and fail the check in ~AgentCopy.
      EXPECT_EQ(m_agent.Create(*c.clsid, *other, &p), E_NOINTERFACE) << "creation for a foreign interface";
      EXPECT_EQ(p, nullptr);
    }
  }
  // An interface id serves as a class id that the DLL does not know.
  void* p = nullptr;
  EXPECT_EQ(m_agent.GetClassObject(IID_IDispatch, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
}

TEST_F(AgentObjects, PlaceholderOperationsAreNotImplemented) {
  ComPtr<IFindClientsQuery> browse;
  ComPtr<IGetIPRangesQuery> ranges;
  ComPtr<IGetMessageRecipientListQuery> recipients;
  ASSERT_EQ(m_agent.Create(CLSID_FindClientsQuery, IID_IFindClientsQuery, browse.Put()), S_OK);
  ASSERT_EQ(m_agent.Create(CLSID_GetIPRanges, IID_IGetIPRangesQuery, ranges.Put()), S_OK);
  ASSERT_EQ(m_agent.Create(CLSID_GetMessageRecipientList, IID_IGetMessageRecipientListQuery, recipients.Put()),
            S_OK);
  // A sample of the reserved slots from all three interfaces. Calling them through the interface
  // also shows that these vtable entries can be called and return a plain HRESULT.
  for (HRESULT hr : {browse->Reserved3(), browse->Reserved4(), browse->Reserved5(), browse->Reserved6(),
                     browse->Reserved14(), ranges->Reserved3(), ranges->Reserved6(), recipients->Reserved3(),
                     recipients->Reserved12(), recipients->Reserved17(), recipients->Reserved22()}) {
    EXPECT_EQ(hr, E_NOTIMPL);
  }
}

// Walks the DLL's lock count up and down through its three sources: a live factory, LockServer and
// a live object. CanUnloadNow must give S_OK only when all of them are gone.
TEST_F(AgentObjects, LockCountFollowsObjectsFactoriesAndServerLocks) {
  EXPECT_EQ(m_agent.CanUnloadNow(), S_OK);
  {
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(m_agent.GetClassObject(CLSID_GetIPRanges, IID_IClassFactory, factory.Put()), S_OK);
    EXPECT_EQ(m_agent.CanUnloadNow(), S_FALSE) << "a live factory";
    // Any non-null outer object asks for aggregation; the factory never calls it.
    void* p = reinterpret_cast<void*>(0xdeadbeef);
    // The address of p is both the outer object and the output slot. The call has to fail and
    // still set p to null.
    EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(&p), IID_IUnknown, &p), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  }
  EXPECT_EQ(m_agent.CanUnloadNow(), S_FALSE) << "a server lock outlives its factory";
  {
    // The lock taken through the first factory is undone through a second one, so the count
    // belongs to the DLL and not to a factory object.
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(m_agent.GetClassObject(CLSID_GetIPRanges, IID_IClassFactory, factory.Put()), S_OK);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  }
  EXPECT_EQ(m_agent.CanUnloadNow(), S_OK);

  // A raw pointer, because the test needs the counts that AddRef and Release return. Every
  // reference must then be released by hand.
  IGetIPRangesQuery* object = nullptr;
  ASSERT_EQ(m_agent.Create(CLSID_GetIPRanges, IID_IGetIPRangesQuery, reinterpret_cast<void**>(&object)), S_OK);
  EXPECT_EQ(m_agent.CanUnloadNow(), S_FALSE) << "a live object";
  // The answer 2 shows that creation left exactly one reference, the caller's; a factory that kept
  // one of its own would make it 3.
  EXPECT_EQ(object->AddRef(), 2u);
  EXPECT_EQ(object->Release(), 1u);
  EXPECT_EQ(m_agent.CanUnloadNow(), S_FALSE);
  EXPECT_EQ(object->Release(), 0u);
  EXPECT_EQ(m_agent.CanUnloadNow(), S_OK);
}

// The variable is set and removed while the DLL is already loaded, so the switch has to be looked
// up when a class is asked for, not once at load.
TEST_F(AgentObjects, RefuseSwitchMakesEveryClassUnavailable) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"TOLV_AGENT_REFUSE_CREATE", L"1"));
  for (const auto& c : kClassCases) {
    void* p = reinterpret_cast<void*>(0xdeadbeef);
    EXPECT_EQ(m_agent.GetClassObject(*c.clsid, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE) << c.name;
    EXPECT_EQ(p, nullptr);
  }
  // The variable belongs to the whole process, so it has to go before later tests create objects.
  // The creation below shows that the refusal does not stick.
  ASSERT_TRUE(SetEnvironmentVariableW(L"TOLV_AGENT_REFUSE_CREATE", nullptr));
  ComPtr<IUnknown> back;
  EXPECT_EQ(m_agent.Create(CLSID_FindClientsQuery, IID_IUnknown, back.Put()), S_OK);
}

// Everything a browse object is given, in the order the process gives it.
struct BrowseCase {
  const char* name;
  const wchar_t* text1;  // null: a null BSTR
  const wchar_t* text2;
  const wchar_t* text4;
  LONG flags;
  // Which name setter is called before Execute. kNone calls neither, which differs from calling
  // one with a null BSTR.
  enum { kNone, kNameText, kPartialName } nameOp;
  const wchar_t* name_;
  HRESULT expectHr;
  // Compared only when expectHr is a success; a failed case must hand out no text at all.
  std::wstring expected;
};

TEST_F(AgentObjects, FindClientsQueryAnswersThroughItsInterface) {
  const std::wstring polish = Wide(u8"Dział Łączności");
  // Flag 0x800 goes with the partial name and 0x100 with the exact name. The partial name has
  // capital Polish letters where the data has small ones, so case folding must reach beyond ASCII.
  // The text "ale" occurs in both Sales and Wholesale, yet as an exact name it finds nothing, and
  // that is still S_OK with empty text. The echo case sets both flags, 0x900, but only the exact
  // name, so partial prints as unset; its number=256 comes from the SetNumber call in the loop.
  const BrowseCase cases[] = {
      {"all departments", L"departments", L"", L"", 0, BrowseCase::kNone, nullptr, S_OK,
       L"Sales\nWholesale\n" + polish + L"\n"},
      {"partial name, any case", L"departments", L"", L"", 0x800, BrowseCase::kPartialName, L"\x0141\x0104\x0043Z",
       S_OK, polish + L"\n"},
      {"null partial name keeps all", L"departments", L"", L"", 0x800, BrowseCase::kPartialName, nullptr, S_OK,
       L"Sales\nWholesale\n" + polish + L"\n"},
      {"exact name", L"departments", L"", L"", 0x100, BrowseCase::kNameText, L"sales", S_OK, L"Sales\n"},
      {"exact name is not a substring", L"departments", L"", L"", 0x100, BrowseCase::kNameText, L"ale", S_OK, L""},
      {"PCs of one department", L"pcs", L"Wholesale", L"", 0, BrowseCase::kNone, nullptr, S_OK, L"WHS-01\n"},
      {"null selection is no selection", nullptr, L"", L"", 0, BrowseCase::kNone, nullptr, E_INVALIDARG, L""},
      {"failure on request", L"departments", L"", L"fail:execute", 0, BrowseCase::kNone, nullptr, E_FAIL, L""},
      {"echo of the inputs", L"pcs", L"x", L"echo", 0x900, BrowseCase::kNameText, L"N", S_OK,
       L"text1=[pcs] text2=[x] text3=[] text4=[echo] number=256 flags=0x900 name=[N] partial=(unset)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new object for each case, so no setter value carries over from the case before.
    ComPtr<IFindClientsQuery> q;
    ASSERT_EQ(m_agent.Create(CLSID_FindClientsQuery, IID_IFindClientsQuery, q.Put()), S_OK);
    Bstr t1(c.text1), t2(c.text2), t3(L""), t4(c.text4), name(c.name_);
    q->SetText1(c.text1 ? t1.Get() : nullptr);
    q->SetText2(t2.Get());
    q->SetText3(t3.Get());
    q->SetText4(t4.Get());
    q->SetNumber(256);
    q->SetFlags(c.flags);
    if (c.nameOp == BrowseCase::kNameText) q->SetNameText(c.name_ ? name.Get() : nullptr);
    if (c.nameOp == BrowseCase::kPartialName) q->SetPartialName(c.name_ ? name.Get() : nullptr);
    Bstr result;
    EXPECT_EQ(q->Execute(result.Put()), c.expectHr);
    if (SUCCEEDED(c.expectHr)) {
      EXPECT_EQ(result.text(), c.expected);
    } else {
      EXPECT_EQ(result.Get(), nullptr) << "a failed Execute hands out no text";
    }
  }
  ComPtr<IFindClientsQuery> q;
  ASSERT_EQ(m_agent.Create(CLSID_FindClientsQuery, IID_IFindClientsQuery, q.Put()), S_OK);
  EXPECT_EQ(q->Execute(nullptr), E_POINTER);
}

// What one GetRange call returned, with the texts copied out so that they outlive their BSTRs.
struct Row {
  HRESULT hr;
  std::wstring low, high, label;
  LONG value;
};

// Asks for the indexes from up to but not including to, and keeps a row for failed calls too. So
// rows[k] always belongs to index from + k: with from -1, rows[0] is index -1 and rows[1] is the
// first range.
std::vector<Row> FetchRows(IGetIPRangesQuery* q, LONG from, LONG to) {
  std::vector<Row> rows;
  for (LONG i = from; i < to; ++i) {
    Bstr low, high, label;
    // A preset that no range in the data uses, so a value GetRange did not write can be
    // recognised.
    LONG value = 0x5EED;
    Row row;
    row.hr = q->GetRange(i, low.Put(), high.Put(), label.Put(), &value);
    row.low = low.text();
    row.high = high.text();
    row.label = label.text();
    row.value = value;
    if (FAILED(row.hr)) {
      EXPECT_TRUE(low.Get() == nullptr && high.Get() == nullptr && label.Get() == nullptr)
          << "a failed GetRange hands out no text (index " << i << ")";
    }
    rows.push_back(row);
  }
  return rows;
}

TEST_F(AgentObjects, GetIPRangesCountsThenHandsOutEachRange) {
  ComPtr<IGetIPRangesQuery> q;
  ASSERT_EQ(m_agent.Create(CLSID_GetIPRanges, IID_IGetIPRangesQuery, q.Put()), S_OK);
  // GetRange depends on a successful Execute on the same object; before that even a valid index is
  // E_UNEXPECTED, not E_INVALIDARG.
  EXPECT_EQ(FetchRows(q.Get(), 0, 1)[0].hr, E_UNEXPECTED) << "no ranges before Execute";

  LONG count = -99;
  ASSERT_EQ(q->Execute(&count), S_OK);
  // The range labelled fail is counted too: it fails when it is fetched, not when it is counted.
  ASSERT_EQ(count, 3);
  // Five calls, for indexes -1 to 3, cover both ends: -1 and 3 lie just outside the three ranges.
  const auto rows = FetchRows(q.Get(), -1, 4);
  EXPECT_EQ(rows[0].hr, E_INVALIDARG) << "index -1";
  EXPECT_EQ(rows[1].hr, S_OK);
  EXPECT_EQ(rows[1].low, L"10.0.0.1");
  EXPECT_EQ(rows[1].high, L"10.0.0.9");
  EXPECT_EQ(rows[1].label, L"Lab");
  EXPECT_EQ(rows[1].value, 3);
  EXPECT_EQ(rows[2].hr, E_FAIL) << "the range named fail";
  EXPECT_EQ(rows[3].hr, S_OK);
  EXPECT_EQ(rows[3].label, L"Office");
  EXPECT_EQ(rows[3].value, -7);
  EXPECT_EQ(rows[4].hr, E_INVALIDARG) << "index past the last range";
}

// Text 4 carries switches that make the agent misbehave on request, and several can be joined with
// a semicolon.
TEST_F(AgentObjects, GetIPRangesSwitchesInText4) {
  struct Case {
    const wchar_t* text4;
    HRESULT executeHr;
    LONG count;
    // Results for indexes 0 and 2. Index 1 is left out because its label makes it fail in the data
    // already.
    HRESULT row0, row2;
  } cases[] = {
      {L"", S_OK, 3, S_OK, S_OK},
      {L"fail:range:0;fail:range:2", S_OK, 3, E_FAIL, E_FAIL},
      {L"count:-2", S_OK, -2, S_OK, S_OK},
      {L"fail:execute", E_FAIL, 0, E_UNEXPECTED, E_UNEXPECTED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "text 4 " << std::string(c.text4, c.text4 + wcslen(c.text4)));
    ComPtr<IGetIPRangesQuery> q;
    ASSERT_EQ(m_agent.Create(CLSID_GetIPRanges, IID_IGetIPRangesQuery, q.Put()), S_OK);
    Bstr t4(c.text4);
    q->SetText4(t4.Get());
    // A large flag value that must not change any of the results below.
    q->SetFlags(0x7FFFFFFF);
    LONG count = 0x5EED;
    EXPECT_EQ(q->Execute(&count), c.executeHr);
    EXPECT_EQ(count, c.count);
    const auto rows = FetchRows(q.Get(), 0, 3);
    EXPECT_EQ(rows[0].hr, c.row0);
    EXPECT_EQ(rows[2].hr, c.row2);
  }
}

// The query text is compared with the second field of a recipient line, ignoring case, so SALES
// finds the one recipient in Sales. Without a query text everyone is listed, and a text that
// matches nothing is a success with empty text.
TEST_F(AgentObjects, GetMessageRecipientListSelectsByQueryText) {
  struct Case {
    const wchar_t* query;  // null: SetQueryText not called
    const wchar_t* text4;
    HRESULT hr;
    const wchar_t* expected;
  } cases[] = {
      {nullptr, L"", S_OK, L"Anna Nowak\nIvan Petrov\n"},
      {L"SALES", L"", S_OK, L"Anna Nowak\n"},
      {L"Nobody", L"", S_OK, L""},
      {L"Sales", L"fail:execute", E_FAIL, nullptr},
  };
  for (const auto& c : cases) {
    ComPtr<IGetMessageRecipientListQuery> q;
    ASSERT_EQ(m_agent.Create(CLSID_GetMessageRecipientList, IID_IGetMessageRecipientListQuery, q.Put()), S_OK);
    Bstr t4(c.text4), query(c.query);
    q->SetText4(t4.Get());
    if (c.query) q->SetQueryText(query.Get());
    Bstr result;
    EXPECT_EQ(q->Execute(result.Put()), c.hr);
    if (c.expected) {
      EXPECT_EQ(result.text(), c.expected);
    } else {
      EXPECT_EQ(result.Get(), nullptr);
    }
  }
}

// Execute reports why it has no data; a requested failure needs none.
TEST(AgentDataFile, MissingOrBrokenFileFailsEveryExecute) {
  // In the second case a good department line comes before the bad one. Execute must still fail,
  // so one unknown record kind rejects the whole file.
  struct Case {
    const char* name;
    const char* data;  // null: no file
    HRESULT hr;
  } cases[] = {
      {"no file", nullptr, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
      {"bad line", "department|Sales\nprinter|P1\n", HRESULT_FROM_WIN32(ERROR_INVALID_DATA)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AgentCopy agent(c.data);
    ASSERT_TRUE(agent.loaded());
    Bstr departments(L"departments");
    {
      ComPtr<IFindClientsQuery> q;
      // Creating the object succeeds even without usable data; the file error shows up only in
      // Execute.
      ASSERT_EQ(agent.Create(CLSID_FindClientsQuery, IID_IFindClientsQuery, q.Put()), S_OK);
      q->SetText1(departments.Get());
      Bstr result;
      EXPECT_EQ(q->Execute(result.Put()), c.hr);
    }
    {
      ComPtr<IGetIPRangesQuery> q;
      ASSERT_EQ(agent.Create(CLSID_GetIPRanges, IID_IGetIPRangesQuery, q.Put()), S_OK);
      LONG count = 0;
      EXPECT_EQ(q->Execute(&count), c.hr);
    }
    {
      ComPtr<IGetMessageRecipientListQuery> q;
      ASSERT_EQ(agent.Create(CLSID_GetMessageRecipientList, IID_IGetMessageRecipientListQuery, q.Put()), S_OK);
      Bstr result;
      EXPECT_EQ(q->Execute(result.Put()), c.hr);
      Bstr fail(L"fail:execute");
      q->SetText4(fail.Get());
      EXPECT_EQ(q->Execute(result.Put()), E_FAIL);
    }
  }
}

// The environment variable names the file for this process only, ahead of
// the file beside the DLL.
TEST(AgentDataFile, EnvironmentVariableNamesTheFileForThisProcess) {
  AgentCopy agent("department|Beside the DLL\n");
  AgentCopy other("department|Named by the environment\n");  // only its data file is used
  ASSERT_TRUE(agent.loaded() && other.loaded());
  const std::wstring otherDir = other.dllPath().substr(0, other.dllPath().rfind(L'\\'));
  // Runs one departments query on a new object. The HRESULT comes back through the parameter so
  // that the text can be the return value, and the checks inside use EXPECT because ASSERT works
  // only in functions that return void.
  const auto departments = [&agent](HRESULT& hr) {
    ComPtr<IFindClientsQuery> q;
    EXPECT_EQ(agent.Create(CLSID_FindClientsQuery, IID_IFindClientsQuery, q.Put()), S_OK);
    Bstr kind(L"departments");
    q->SetText1(kind.Get());
    Bstr result;
    hr = q->Execute(result.Put());
    return result.text();
  };
  struct Case {
    const char* name;
    std::wstring value;  // empty: variable removed
    HRESULT hr;
    const wchar_t* expected;
  } cases[] = {
      {"set", otherDir + L"\\sample-directory.txt", S_OK, L"Named by the environment\n"},
      {"names no file", otherDir + L"\\none.txt", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), L""},
      {"removed", L"", S_OK, L"Beside the DLL\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(SetEnvironmentVariableW(L"TOLV_AGENT_DIRECTORY_FILE", c.value.empty() ? nullptr : c.value.c_str()));
    // No case expects E_UNEXPECTED, so a result that was never filled in cannot pass.
    HRESULT hr = E_UNEXPECTED;
    EXPECT_EQ(departments(hr), c.expected);
    EXPECT_EQ(hr, c.hr);
  }
  SetEnvironmentVariableW(L"TOLV_AGENT_DIRECTORY_FILE", nullptr);
}

// The agent keeps what it parsed and reads the file again only when its
// size or last-write time changed; the failure switches still work on the
// kept data.
TEST(AgentDataFile, ReadAgainOnlyWhenSizeOrLastWriteTimeChanged) {
  // This content is replaced by the first case before any Execute, so it should not show up in a
  // result.
  AgentCopy agent("department|First\n");
  ASSERT_TRUE(agent.loaded());
  const std::wstring file = agent.dllPath().substr(0, agent.dllPath().rfind(L'\\')) + L"\\sample-directory.txt";
  // Writes the file and sets its last-write time (in 100 ns units).
  const auto write = [&file](const char* content, ULONGLONG lastWrite) {
    const UniqueFileHandle handle(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(handle);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(handle.Get(), content, static_cast<DWORD>(std::strlen(content)), &written, nullptr));
    // FILETIME holds the low 32 bits first and the high 32 bits second. The time is set after the
    // write because writing would change it again, and the handle closes on return, before the
    // agent opens the file.
    FILETIME time{static_cast<DWORD>(lastWrite), static_cast<DWORD>(lastWrite >> 32)};
    ASSERT_TRUE(SetFileTime(handle.Get(), nullptr, nullptr, &time));
  };
  const auto departments = [&agent](const wchar_t* text4, HRESULT& hr) {
    // A new object for each call, so data that is kept between calls must be held by the DLL and
    // not by the query object.
    ComPtr<IFindClientsQuery> q;
    EXPECT_EQ(agent.Create(CLSID_FindClientsQuery, IID_IFindClientsQuery, q.Put()), S_OK);
    Bstr kind(L"departments");
    Bstr switches(text4);
    q->SetText1(kind.Get());
    q->SetText4(switches.Get());
    Bstr result;
    hr = q->Execute(result.Put());
    return result.text();
  };
  // A fixed start time, so that no case depends on the clock. The steps of 10000000 units used
  // below are one second each.
  constexpr ULONGLONG kTime = 133000000000000000ull;
  struct Case {
    const char* name;
    const char* content;  // null: the file is not touched
    ULONGLONG lastWrite;
    const wchar_t* text4;
    HRESULT hr;
    const wchar_t* expected;
  } cases[] = {
      {"first read", "department|Alpha\n", kTime, L"", S_OK, L"Alpha\n"},
      {"same size and time: the kept data", "department|Bravo\n", kTime, L"", S_OK, L"Alpha\n"},
      {"another time", "department|Bravo\n", kTime + 10000000, L"", S_OK, L"Bravo\n"},
      {"another size, same time", "department|Charlie\n", kTime + 10000000, L"", S_OK, L"Charlie\n"},
      {"a failure asked for", nullptr, 0, L"fail:execute", E_FAIL, L""},
      {"kept data again after it", nullptr, 0, L"", S_OK, L"Charlie\n"},
      {"broken", "printer|P1\n", kTime + 20000000, L"", HRESULT_FROM_WIN32(ERROR_INVALID_DATA), L""},
      {"fixed", "department|Delta\n", kTime + 30000000, L"", S_OK, L"Delta\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With null content both the file and its time stay as they are, so the 0 in lastWrite is not
    // used.
    if (c.content != nullptr) write(c.content, c.lastWrite);
    HRESULT hr = E_UNEXPECTED;
    EXPECT_EQ(departments(c.text4, hr), c.expected);
    EXPECT_EQ(hr, c.hr);
  }
  // Kept data must not hide a deleted file: the next Execute has to report that it is missing.
  ASSERT_TRUE(DeleteFileW(file.c_str()));
  HRESULT hr = E_UNEXPECTED;
  departments(L"", hr);
  EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
}

}  // namespace
}  // namespace agent_test
