#include "gateway/query_factory.h"

#include "platform/fail_stop.h"

HRESULT ProgIdQueryFactory::CreateQuery(const WCHAR* progId, REFIID iid, void** object) {
  TOLV_REQUIRE(progId != nullptr && object != nullptr);
  *object = nullptr;
  CLSID clsid = {};
  HRESULT hr = m_creation.ResolveProgId(progId, &clsid);
  if (hr < 0) return hr;
  void* created = nullptr;
  hr = m_creation.CreateInstance(clsid, nullptr, kQueryClassContext, iid, &created);
  // A failed creation hands out nothing, whatever the callee left behind.
  if (hr < 0) return hr;
  *object = created;
  return hr;
}
