#include "gateway/kept_class_query_factory.h"

#include <utility>

#include "platform/fail_stop.h"

HRESULT KeptClassQueryFactory::CreateQuery(const WCHAR* progId, REFIID iid, void** object) {
  TOLV_REQUIRE(progId != nullptr && object != nullptr);
  *object = nullptr;
  // Looked at before every creation, so a change is seen at the next command.
  if (m_watch.Changed()) Forget();
  void* created = nullptr;
  HRESULT hr = S_OK;
  if (IClassFactory* factory = KeptFor(progId)) {
    hr = factory->CreateInstance(nullptr, iid, &created);
  } else {
    hr = CreateAndKeep(progId, iid, &created);
  }
  // A failed creation hands out nothing, whatever the callee left behind.
  if (hr < 0) return hr;
  *object = created;
  return hr;
}

void KeptClassQueryFactory::Forget() {
  m_vKept.clear();
  m_watch.Clear();
}

IClassFactory* KeptClassQueryFactory::KeptFor(const WCHAR* progId) const {
  for (const KeptClass& kept : m_vKept) {
    if (kept.m_sProgId == progId) return kept.m_pFactory.Get();
  }
  return nullptr;
}

HRESULT KeptClassQueryFactory::CreateAndKeep(const WCHAR* progId, REFIID iid, void** created) {
  // Watched before each read: a change made meanwhile drops what this keeps.
  bool watched = m_watch.WatchProgId(progId);
  CLSID clsid = {};
  const HRESULT resolved = m_creation.ResolveProgId(progId, &clsid);
  if (resolved < 0) return resolved;
  watched = watched && m_watch.WatchClass(clsid);
  ComPtr<IClassFactory> factory;
  if (m_classObjects.GetInprocClassObject(clsid, reinterpret_cast<IClassFactory**>(factory.Put())) < 0 || !factory) {
    // Not an in-process server's: every command goes the whole way, as
    // creation by ProgID does, and its result is that creation's.
    return m_creation.CreateInstance(clsid, nullptr, kQueryClassContext, iid, created);
  }
  const HRESULT hr = factory->CreateInstance(nullptr, iid, created);
  if (watched) m_vKept.push_back(KeptClass{progId, std::move(factory)});
  return hr;
}
