// The input text the handlers hand to a query object.
//
// BstrArg is a temporary made from a TolvString right before the call and
// freed right after it, at the end of the full expression that makes the
// call. Query objects and out texts are held by ComPtr and UniqueBstr
// (platform/unique_owner.h).
#pragma once

#include "platform/fail_stop.h"
#include "platform/unique_owner.h"
#include "platform/win32.h"
#include "text/tolv_string.h"

class BstrArg final {
 public:
  // A string without a buffer goes as the null BSTR; any other text must be
  // copied, and running out of memory for it ends the process.
  explicit BstrArg(const TolvString& text) {
    TOLV_REQUIRE(text.IsValid());
    if (text.m_pText == nullptr) return;
    // The string knows its length: no scan for the terminator.
    m_sText.Reset(SysAllocStringLen(text.m_pText, static_cast<UINT>(text.m_nCount)));
    TOLV_REQUIRE(m_sText);
  }

  operator BSTR() const { return m_sText.Get(); }

 private:
  UniqueBstr m_sText;
};
