// The places every query interface of the agent has besides Execute and its
// own setters: IUnknown, the unused places 3 to 6 and the four text setters.
// A fake (or stand-in) derives from QueryStub<Interface, itself> and writes
// only its hooks, which these places call:
//   HRESULT OnQueryInterface(REFIID, void**);  ULONG OnAddRef();  ULONG OnRelease();
//   HRESULT OnUnused(const char* place);  HRESULT OnText(const char* setter, BSTR text);
#pragma once

#include "gateway/query_interfaces.h"
#include "platform/win32.h"

template <class Interface, class Fake>
class QueryStub : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override { return Self().OnQueryInterface(iid, out); }
  ULONG STDMETHODCALLTYPE AddRef() override { return Self().OnAddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return Self().OnRelease(); }
  HRESULT STDMETHODCALLTYPE Reserved3() override { return Self().OnUnused("Reserved3"); }
  HRESULT STDMETHODCALLTYPE Reserved4() override { return Self().OnUnused("Reserved4"); }
  HRESULT STDMETHODCALLTYPE Reserved5() override { return Self().OnUnused("Reserved5"); }
  HRESULT STDMETHODCALLTYPE Reserved6() override { return Self().OnUnused("Reserved6"); }
  HRESULT STDMETHODCALLTYPE SetText1(BSTR text) override { return Self().OnText("SetText1", text); }
  HRESULT STDMETHODCALLTYPE SetText2(BSTR text) override { return Self().OnText("SetText2", text); }
  HRESULT STDMETHODCALLTYPE SetText3(BSTR text) override { return Self().OnText("SetText3", text); }
  HRESULT STDMETHODCALLTYPE SetText4(BSTR text) override { return Self().OnText("SetText4", text); }

 protected:
  QueryStub() = default;
  ~QueryStub() = default;

 private:
  Fake& Self() { return static_cast<Fake&>(*this); }
};
