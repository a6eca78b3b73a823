// A variant of the process's query creation, for measuring one proposed
// change end to end: the ProgID is resolved once and the class factory kept,
// and each command's object comes from IClassFactory::CreateInstance.
//
// Linked into TolvGWComms_kept.exe (bench only, never shipped) ahead of
// tolv_gateway, so this constructor replaces the one of
// gateway/com_query_factory_win.cpp; everything else is the real process.
// The kept factories are not released before the process ends.
#include <cstring>
#include <map>
#include <string>

#include "gateway/com_query_factory_win.h"

namespace {

using WString = std::basic_string<WCHAR>;

HRESULT ResolveOnce(const WCHAR* progId, CLSID* clsid) {
  static std::map<WString, CLSID> resolved;
  const WString key(progId);
  const auto found = resolved.find(key);
  if (found != resolved.end()) {
    *clsid = found->second;
    return S_OK;
  }
  const HRESULT result = CLSIDFromProgID(progId, clsid);
  if (SUCCEEDED(result)) resolved.emplace(key, *clsid);
  return result;
}

struct ClsidLess {
  bool operator()(const CLSID& a, const CLSID& b) const { return std::memcmp(&a, &b, sizeof(CLSID)) < 0; }
};

HRESULT CreateFromKeptFactory(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object) {
  static std::map<CLSID, IClassFactory*, ClsidLess> factories;
  auto found = factories.find(clsid);
  if (found == factories.end()) {
    IClassFactory* factory = nullptr;
    const HRESULT result =
        CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(result)) {
      *object = nullptr;
      return result;
    }
    found = factories.emplace(clsid, factory).first;
  }
  return found->second->CreateInstance(outer, iid, object);
}

}  // namespace

ComQueryFactory::ComQueryFactory() : ProgIdQueryFactory({ResolveOnce, CreateFromKeptFactory}) {}
