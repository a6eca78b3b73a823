// The three query classes. Each stores what its setters are given and answers
// Execute from the directory file through directory_query.h.
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "agent/agent_classes_win.h"
#include "agent/com_object_win.h"
#include "agent/directory_query.h"
#include "agent/directory_source_win.h"
#include "agent/text_pool.h"
#include "gateway/query_interfaces.h"
#include "platform/fail_stop.h"
#include "platform/unique_owner.h"

namespace tolv_agent {
namespace {

static_assert(sizeof(WCHAR) == sizeof(char16_t));

// A null BSTR is the empty text; the length comes from the BSTR, not a NUL.
std::u16string FromBstr(BSTR text) {
  if (text == nullptr) return {};
  return std::u16string(reinterpret_cast<const char16_t*>(text), SysStringLen(text));
}

// Into a string that already holds memory: the same length again needs none.
void AssignBstr(std::u16string& to, BSTR text) {
  if (text == nullptr) {
    to.clear();
    return;
  }
  to.assign(reinterpret_cast<const char16_t*>(text), SysStringLen(text));
}

// The buffers of texts 1 to 4, passed on between the objects of this DLL.
TextPool& KeptTexts() {
  static TextPool pool;
  return pool;
}

// Which of texts 1 to 4 a query reads: the others are not copied at all.
enum TextUse : unsigned { kUsesText1 = 1, kUsesText2 = 2, kUsesText3 = 4, kUsesText4 = 8, kUsesAllTexts = 15 };

HRESULT ToBstr(const std::u16string& text, BSTR* out) {
  *out = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size()));
  return *out == nullptr ? E_OUTOFMEMORY : S_OK;
}

// The setters and Reserved places every query interface shares; IUnknown
// comes from UnknownObject.
template <class I>
class QueryObject : public UnknownObject<I> {
 public:
  QueryObject(const IID& iid, unsigned textUse) : UnknownObject<I>(iid), m_nTextUse(textUse) {
    for (int i = 0; i < 4; ++i) {
      if ((m_nTextUse & (1u << i)) != 0) m_aText[i] = KeptTexts().Borrow();
    }
  }
  ~QueryObject() override {
    for (std::u16string& text : m_aText) KeptTexts().GiveBack(std::move(text));
  }

  HRESULT STDMETHODCALLTYPE Reserved3() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved4() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved5() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved6() override { return E_NOTIMPL; }

  HRESULT STDMETHODCALLTYPE SetText1(BSTR text) override { return SetText(0, text); }
  HRESULT STDMETHODCALLTYPE SetText2(BSTR text) override { return SetText(1, text); }
  HRESULT STDMETHODCALLTYPE SetText3(BSTR text) override { return SetText(2, text); }
  HRESULT STDMETHODCALLTYPE SetText4(BSTR text) override { return SetText(3, text); }

 protected:
  // Texts 1 to 4 as set; a text the query does not read stays empty.
  std::u16string m_aText[4];

 private:
  HRESULT SetText(int index, BSTR text) {
    if ((m_nTextUse & (1u << index)) == 0) return S_OK;
    return Guarded([&] {
      AssignBstr(m_aText[index], text);
      return S_OK;
    });
  }

  unsigned m_nTextUse;
};

// Turns a query status into the HRESULT that Execute reports.
HRESULT StatusResult(QueryStatus status) {
  switch (status) {
    case QueryStatus::kOk:
      return S_OK;
    case QueryStatus::kFailRequested:
      return E_FAIL;
    case QueryStatus::kBadRequest:
      return E_INVALIDARG;
  }
  return E_UNEXPECTED;
}

class FindClientsQuery final : public QueryObject<IFindClientsQuery> {
 public:
  // Every text: the "echo" switch answers with all four.
  FindClientsQuery() : QueryObject(IID_IFindClientsQuery, kUsesAllTexts) {}
  HRESULT STDMETHODCALLTYPE Execute(BSTR* result) override {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    return Guarded([&] {
      BrowseInputs in;
      // Lent to the inputs, not copied, and taken back whatever the answer.
      struct Lent {
        std::u16string (&own)[4];
        std::u16string (&in)[4];
        ~Lent() {
          for (int i = 0; i < 4; ++i) own[i].swap(in[i]);
        }
      } lent{m_aText, in.m_aText};
      for (int i = 0; i < 4; ++i) in.m_aText[i].swap(m_aText[i]);
      in.m_nNumber = m_nNumber;
      in.m_nFlags = static_cast<std::uint32_t>(m_nFlags);
      in.m_oNameText = m_oNameText;
      in.m_oPartialName = m_oPartialName;
      std::shared_ptr<const Directory> dir;
      // The switches need no data: a requested failure shows even without a file.
      if (!ParseSwitches(in.m_aText[3]).m_bFailExecute) {
        const HRESULT loaded = LoadDirectory(dir);
        if (FAILED(loaded)) return loaded;
      }
      const TextAnswer answer = Browse(dir ? *dir : Directory{}, in);
      if (answer.m_status != QueryStatus::kOk) return StatusResult(answer.m_status);
      return ToBstr(answer.m_sText, result);
    });
  }
  HRESULT STDMETHODCALLTYPE SetNumber(LONG number) override {
    m_nNumber = number;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetFlags(LONG flags) override {
    m_nFlags = flags;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reserved14() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetNameText(BSTR name) override {
    return Guarded([&] {
      m_oNameText = FromBstr(name);
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE SetPartialName(BSTR partialName) override {
    return Guarded([&] {
      m_oPartialName = FromBstr(partialName);
      return S_OK;
    });
  }

 private:
  LONG m_nNumber = 0;
  LONG m_nFlags = 0;
  std::optional<std::u16string> m_oNameText;
  std::optional<std::u16string> m_oPartialName;
};

class GetIPRanges final : public QueryObject<IGetIPRangesQuery> {
 public:
  // Only text 4, for its switches.
  GetIPRanges() : QueryObject(IID_IGetIPRangesQuery, kUsesText4) {}
  HRESULT STDMETHODCALLTYPE Execute(LONG* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return Guarded([&] {
      m_switches = ParseSwitches(m_aText[3]);
      if (m_switches.m_bFailExecute) return E_FAIL;
      std::shared_ptr<const Directory> dir;
      const HRESULT loaded = LoadDirectory(dir);
      if (FAILED(loaded)) return loaded;
      m_pDirectory = std::move(dir);
      *count = RangeCount(*m_pDirectory, m_switches);
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE GetRange(LONG index, BSTR* low, BSTR* high, BSTR* label, LONG* value) override {
    if (low == nullptr || high == nullptr || label == nullptr || value == nullptr) return E_POINTER;
    *low = *high = *label = nullptr;
    *value = 0;
    if (!m_pDirectory) return E_UNEXPECTED;  // ranges exist only after a successful Execute
    const RangeAnswer answer = tolv_agent::GetRange(*m_pDirectory, m_switches, index);
    if (answer.m_status == RangeStatus::kNoSuchRange) return E_INVALIDARG;
    if (answer.m_status == RangeStatus::kFailRequested) return E_FAIL;
    // All or nothing: the caller frees only what a success hands out.
    UniqueBstr start, end, name;
    HRESULT hr = ToBstr(answer.m_range.m_sStart, start.Put());
    if (SUCCEEDED(hr)) hr = ToBstr(answer.m_range.m_sEnd, end.Put());
    if (SUCCEEDED(hr)) hr = ToBstr(answer.m_range.m_sName, name.Put());
    if (FAILED(hr)) return hr;
    *low = start.Release();
    *high = end.Release();
    *label = name.Release();
    *value = answer.m_range.m_nNumber;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetFlags(LONG flags) override {
    m_nFlags = flags;  // kept, but no range depends on it
    return S_OK;
  }

 private:
  LONG m_nFlags = 0;
  Switches m_switches;
  std::shared_ptr<const Directory> m_pDirectory;  // the one its Execute saw
};

class GetMessageRecipientList final : public QueryObject<IGetMessageRecipientListQuery> {
 public:
  // Only text 4, for its switches.
  GetMessageRecipientList() : QueryObject(IID_IGetMessageRecipientListQuery, kUsesText4) {}
  HRESULT STDMETHODCALLTYPE Execute(BSTR* result) override {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    return Guarded([&] {
      std::shared_ptr<const Directory> dir;
      if (!ParseSwitches(m_aText[3]).m_bFailExecute) {
        const HRESULT loaded = LoadDirectory(dir);
        if (FAILED(loaded)) return loaded;
      }
      const TextAnswer answer = Recipients(dir ? *dir : Directory{}, m_aText[3], m_sQueryText);
      if (answer.m_status != QueryStatus::kOk) return StatusResult(answer.m_status);
      return ToBstr(answer.m_sText, result);
    });
  }
  HRESULT STDMETHODCALLTYPE Reserved12() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved13() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved14() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved15() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved16() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved17() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved18() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved19() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved20() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved21() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved22() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetQueryText(BSTR text) override {
    return Guarded([&] {
      m_sQueryText = FromBstr(text);
      return S_OK;
    });
  }

 private:
  std::u16string m_sQueryText;
};

template <class T>
HRESULT Create(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  // The creation reference, given back on the way out; QueryInterface takes its own on success.
  const ComPtr<T> object(new (std::nothrow) T());
  if (!object) return E_OUTOFMEMORY;
  return object->QueryInterface(riid, ppv);
}

constexpr ClassEntry kClasses[] = {
    {&CLSID_FindClientsQuery, kFindClientsQueryProgId, L"TolvGatewayAgent.FindClientsQuery",
     L"Tolv Gateway Agent client browse query", &Create<FindClientsQuery>},
    {&CLSID_GetIPRanges, kGetIPRangesQueryProgId, L"TolvGatewayAgent.GetIPRanges",
     L"Tolv Gateway Agent IP range query", &Create<GetIPRanges>},
    {&CLSID_GetMessageRecipientList, kGetMessageRecipientListQueryProgId,
     L"TolvGatewayAgent.GetMessageRecipientList", L"Tolv Gateway Agent message recipient list query",
     &Create<GetMessageRecipientList>},
};

}  // namespace

const ClassEntry* ClassesBegin() { return std::begin(kClasses); }
const ClassEntry* ClassesEnd() { return std::end(kClasses); }

const ClassEntry* FindClass(REFCLSID clsid) {
  for (const auto& c : kClasses) {
    if (IsEqualCLSID(*c.m_pClsid, clsid)) return &c;
  }
  return nullptr;
}

}  // namespace tolv_agent
