// Owners for what the handlers hand to and get back from a query object.
//
// QueryPtr holds one interface reference and releases it once, and only if
// one was obtained. BstrArg is an input text for one call: a temporary made
// from a TolvString right before the call and freed right after it, at the
// end of the full expression that makes the call. BstrOut is an out text: it
// starts null and is freed once, read or not.
#pragma once

#include "platform/fail_stop.h"
#include "platform/win32.h"
#include "text/tolv_string.h"

template <class Interface>
class QueryPtr final {
 public:
  QueryPtr() = default;
  ~QueryPtr() {
    if (m_pObject != nullptr) m_pObject->Release();
  }
  QueryPtr(const QueryPtr&) = delete;
  QueryPtr& operator=(const QueryPtr&) = delete;

  // The place for a creation to fill; only for an owner that holds nothing.
  void** Put() {
    TOLV_REQUIRE(m_pObject == nullptr);
    return reinterpret_cast<void**>(&m_pObject);
  }
  Interface* Get() const { return m_pObject; }
  Interface* operator->() const {
    TOLV_REQUIRE(m_pObject != nullptr);
    return m_pObject;
  }

 private:
  Interface* m_pObject = nullptr;
};

class BstrArg final {
 public:
  // A string without a buffer goes as the null BSTR; any other text must be
  // copied, and running out of memory for it ends the process.
  explicit BstrArg(const TolvString& text) {
    TOLV_REQUIRE(text.IsValid());
    if (text.m_pText == nullptr) return;
    m_bstr = SysAllocString(text.m_pText);
    TOLV_REQUIRE(m_bstr != nullptr);
  }
  ~BstrArg() { SysFreeString(m_bstr); }
  BstrArg(const BstrArg&) = delete;
  BstrArg& operator=(const BstrArg&) = delete;

  operator BSTR() const { return m_bstr; }

 private:
  BSTR m_bstr = nullptr;
};

class BstrOut final {
 public:
  BstrOut() = default;
  ~BstrOut() { SysFreeString(m_bstr); }
  BstrOut(const BstrOut&) = delete;
  BstrOut& operator=(const BstrOut&) = delete;

  // The out place for one call; it holds null when handed out.
  BSTR* Put() {
    TOLV_REQUIRE(m_bstr == nullptr);
    return &m_bstr;
  }
  BSTR Get() const { return m_bstr; }

 private:
  BSTR m_bstr = nullptr;
};
