// What every object the agent hands out shares: IUnknown for exactly one
// interface, and the rule that no C++ exception leaves a COM method.
// Windows only.
#pragma once

#include <atomic>
#include <new>

#include "agent/agent_classes_win.h"
#include "platform/fail_stop.h"
#include "platform/win32.h"

namespace tolv_agent {

// An exception escaping an in-process server would end the client process:
// running out of memory becomes E_OUTOFMEMORY, anything else E_UNEXPECTED.
template <class F>
HRESULT Guarded(F&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

// IUnknown for an object that exposes the interface I, known by `iid`, and
// IUnknown itself. It starts with one reference (the creator's), goes when
// the last is released, and holds the module lock while it lives.
template <class I>
class UnknownObject : public I {
 public:
  UnknownObject(const UnknownObject&) = delete;
  UnknownObject& operator=(const UnknownObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, m_iid)) {
      *ppv = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_nRefs; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG before = m_nRefs.fetch_sub(1);
    TOLV_REQUIRE(before != 0);  // released more often than referenced
    if (before == 1) delete this;
    return before - 1;
  }

 protected:
  explicit UnknownObject(const IID& iid) : m_iid(iid) { ModuleAddRef(); }
  virtual ~UnknownObject() { ModuleRelease(); }

 private:
  const IID& m_iid;
  std::atomic<ULONG> m_nRefs{1};
};

}  // namespace tolv_agent
