// Owners for what the handlers hand to and get back from a query object.
//
// QueryPtr holds one interface reference and releases it once, and only if
// one was obtained. BstrArg is an input text for one call: a temporary made
// from a TolvString right before the call and freed right after it, at the
// end of the full expression that makes the call. BstrOut is an out text: it
// starts null and is freed once, read or not.
#pragma once

#include "platform/fail_stop.h"
#include "platform/unique_owner.h"
#include "platform/win32.h"
#include "text/tolv_string.h"

template <class Interface>
class QueryPtr final {
 public:
  // The place for a creation to fill; only for an owner that holds nothing.
  void** Put() {
    TOLV_REQUIRE(!m_object);
    return m_object.put();
  }
  Interface* Get() const { return m_object.get(); }
  Interface* operator->() const { return m_object.operator->(); }

 private:
  ComPtr<Interface> m_object;
};

class BstrArg final {
 public:
  // A string without a buffer goes as the null BSTR; any other text must be
  // copied, and running out of memory for it ends the process.
  explicit BstrArg(const TolvString& text) {
    TOLV_REQUIRE(text.IsValid());
    if (text.m_pText == nullptr) return;
    // The string knows its length: no scan for the terminator.
    m_bstr.reset(SysAllocStringLen(text.m_pText, static_cast<UINT>(text.m_nCount)));
    TOLV_REQUIRE(m_bstr);
  }

  operator BSTR() const { return m_bstr.get(); }

 private:
  UniqueBstr m_bstr;
};

class BstrOut final {
 public:
  // The out place for one call; it holds null when handed out.
  BSTR* Put() {
    TOLV_REQUIRE(!m_bstr);
    return m_bstr.put();
  }
  BSTR Get() const { return m_bstr.get(); }

 private:
  UniqueBstr m_bstr;
};
