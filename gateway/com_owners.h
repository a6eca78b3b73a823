// The input texts the handlers hand to a query object: KeptBstr is one
// input place of the handlers that keeps its BSTR from one command to the
// next. Query objects and out texts are held by ComPtr and UniqueBstr
// (platform/unique_owner.h).
#pragma once

#include "platform/fail_stop.h"
#include "platform/unique_owner.h"
#include "platform/win32.h"
#include "text/tolv_string.h"

// Each Hold puts the new text into the BSTR the last command used
// (SysReAllocStringLen), so a text of about the last one's size needs no
// fresh memory. The query is given it for its call only; it is freed with
// the handlers. A string with broken bookkeeping, or
// running out of memory for the copy, ends the process.
class KeptBstr final {
 public:
  // The text as a BSTR that stays until the next Hold; a string without a
  // buffer goes as the null BSTR.
  BSTR Hold(const TolvString& text) {
    TOLV_REQUIRE(text.IsValid());
    if (text.m_pText == nullptr) return nullptr;
    BSTR kept = m_sText.Release();
    const INT held = SysReAllocStringLen(&kept, text.m_pText, static_cast<UINT>(text.m_nCount));
    m_sText.Reset(kept);  // unchanged when it failed
    TOLV_REQUIRE(held != FALSE);
    return m_sText.Get();
  }

 private:
  UniqueBstr m_sText;
};
