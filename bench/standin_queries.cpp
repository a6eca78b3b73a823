/*
 * Answers the process's queries from fixed data, without asking COM for a class. A ProgID goes
 * through Creation::ResolveProgId to one of two private CLSIDs, and CreateInstance turns that
 * CLSID into a new FindClients or IpRanges object. Both build on Counted, which holds the
 * reference count and the interface check. The setters accept their values and ignore them, so the
 * answers are the same for every request.
 */
#include "bench/standin_queries.h"

#include <cstring>
#include <string>

#include "gateway/query_interfaces.h"
#include "tests/support/query_stub.h"

namespace standin {
namespace {

using WString = std::basic_string<WCHAR>;

// {5F0C3B10-7A51-4E2B-9C77-3D1A0B6E2F01} and {...02}: never registered.
constexpr CLSID kFindClientsClass = {0x5F0C3B10, 0x7A51, 0x4E2B, {0x9C, 0x77, 0x3D, 0x1A, 0x0B, 0x6E, 0x2F, 0x01}};
constexpr CLSID kIpRangesClass = {0x5F0C3B10, 0x7A51, 0x4E2B, {0x9C, 0x77, 0x3D, 0x1A, 0x0B, 0x6E, 0x2F, 0x02}};

// Stops at the first difference or at the end of a. The last comparison holds only when both texts
// ended together: "ab" against "abc" stops at NUL and 'c' and gives false. Case matters.
bool SameText(const WCHAR* a, const WCHAR* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

// Copies unit by unit, since char16_t and WCHAR are distinct types even where both have 16 bits.
WString Wide(const char16_t* text) {
  WString out;
  for (; *text; ++text) out.push_back(static_cast<WCHAR>(*text));
  return out;
}

// The caller owns the returned string and frees it with SysFreeString; it is null when the
// allocation fails.
BSTR Copy(const WString& text) { return SysAllocStringLen(text.data(), static_cast<UINT>(text.size())); }

// Reference counting shared by the stand-in queries; the shared places
// take their texts and flags and do nothing with them.
template <typename Interface>
class Counted : public QueryStub<Interface, Counted<Interface>> {
 public:
  // Accepts IUnknown and the one interface given to the constructor. Success adds a reference that
  // the caller must release.
  HRESULT OnQueryInterface(REFIID iid, void** out) {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, m_iid)) {
      *out = static_cast<Interface*>(this);
      OnAddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG OnAddRef() { return ++m_nRefs; }
  ULONG OnRelease() {
    // Kept in a local because m_nRefs is gone once the object deletes itself.
    const ULONG left = --m_nRefs;
    if (left == 0) delete this;
    return left;
  }
  HRESULT OnUnused(const char*) { return E_NOTIMPL; }
  HRESULT OnText(const char*, BSTR) { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetFlags(LONG) override { return S_OK; }

 protected:
  explicit Counted(const IID& iid) : m_iid(iid) {}
  virtual ~Counted() = default;

 private:
  IID m_iid;
  // Starts at 0, not 1, so whoever creates an object must add a reference before anything releases
  // one.
  ULONG m_nRefs = 0;
};

// The sample agent's eight PCs, as its browse of "pcs" answers them.
const WString& PcList() {
  // Built on the first call and then reused. Each name is followed by a newline, the last one too.
  static const WString list = [] {
    WString text;
    for (const char16_t* name : {u"SALES-01", u"SALES-02", u"WHS-01", u"ENG-BUILD", u"ENG-LAB-7", u"CAFE-KASSE",
                                 u"\u0141\u0104CZ-01", u"\u041a\u0410\u0414\u0420\u042b-01"})
      text += Wide(name) + static_cast<WCHAR>('\n');
    return text;
  }();
  return list;
}

class FindClients final : public Counted<IFindClientsQuery> {
 public:
  FindClients() : Counted(IID_IFindClientsQuery) {}
  // Hands out a fresh copy on each call, so the caller may free it without touching the shared
  // list.
  HRESULT STDMETHODCALLTYPE Execute(BSTR* result) override {
    *result = Copy(PcList());
    return *result != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE SetNumber(LONG) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Reserved14() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetNameText(BSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetPartialName(BSTR) override { return S_OK; }
};

struct Range {
  const char16_t* low;
  const char16_t* high;
  const char16_t* label;
  LONG value;
};
// The sample agent's four ranges.
constexpr Range kRanges[] = {{u"10.0.0.1", u"10.0.0.9", u"Lab", 3},
                             {u"192.168.1.1", u"192.168.1.50", u"Office", 7},
                             {u"172.16.0.1", u"172.16.0.254", u"Warehouse", 12},
                             {u"10.20.0.1", u"10.20.0.99", u"\u0421\u043a\u043b\u0430\u0434", -4}};

class IpRanges final : public Counted<IGetIPRangesQuery> {
 public:
  IpRanges() : Counted(IID_IGetIPRangesQuery) {}
  // Gives the number of ranges, 4 here; valid indexes for GetRange run from 0 to one below it.
  HRESULT STDMETHODCALLTYPE Execute(LONG* count) override {
    *count = static_cast<LONG>(sizeof kRanges / sizeof kRanges[0]);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetRange(LONG index, BSTR* low, BSTR* high, BSTR* label, LONG* value) override {
    *low = *high = *label = nullptr;
    *value = 0;
    // The outputs are already cleared here, so a refused index such as -1 or 4 leaves null strings
    // and a value of 0.
    if (index < 0 || index >= static_cast<LONG>(sizeof kRanges / sizeof kRanges[0])) return E_INVALIDARG;
    const Range& range = kRanges[index];
    *low = Copy(Wide(range.low));
    *high = Copy(Wide(range.high));
    *label = Copy(Wide(range.label));
    *value = range.value;
    return S_OK;
  }
};

}  // namespace

// An unknown ProgID fails with a zeroed CLSID, never with one left over from the caller.
HRESULT Creation::ResolveProgId(const WCHAR* progId, CLSID* clsid) {
  if (SameText(progId, kFindClientsQueryProgId)) {
    *clsid = kFindClientsClass;
  } else if (SameText(progId, kGetIPRangesQueryProgId)) {
    *clsid = kIpRangesClass;
  } else {
    *clsid = CLSID{};
    return static_cast<HRESULT>(0x800401F3L);  // CO_E_CLASSSTRING
  }
  return S_OK;
}

HRESULT Creation::CreateInstance(REFCLSID clsid, IUnknown*, DWORD, REFIID iid, void** object) {
  IUnknown* made = nullptr;
  if (IsEqualIID(clsid, kFindClientsClass)) made = new FindClients;
  if (IsEqualIID(clsid, kIpRangesClass)) made = new IpRanges;
  // Still null when the CLSID is neither of the two above.
  if (made == nullptr) {
    *object = nullptr;
    return static_cast<HRESULT>(0x80040154L);  // REGDB_E_CLASSNOTREG
  }
  // Holds the object during the query. On success the count goes 1, 2 and back to 1, the caller's
  // reference; on failure the Release takes it from 1 to 0 and deletes the object.
  made->AddRef();
  const HRESULT result = made->QueryInterface(iid, object);
  made->Release();
  return result;
}

}  // namespace standin
