#include "gateway/com_query_factory_win.h"

static_assert(kQueryClassContext == CLSCTX_ALL);

HRESULT SystemComCreation::ResolveProgId(const WCHAR* progId, CLSID* clsid) { return CLSIDFromProgID(progId, clsid); }

HRESULT SystemComCreation::CreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                                          void** object) {
  return CoCreateInstance(clsid, outer, context, iid, object);
}

HRESULT SystemInprocClassObjects::GetInprocClassObject(REFCLSID clsid, IClassFactory** factory) {
  return CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                          reinterpret_cast<void**>(factory));
}
