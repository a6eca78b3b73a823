// Query creation through the system's COM: CLSIDFromProgID, then
// CoCreateInstance, with what they resolve kept between commands for a class
// that its in-process server serves. Windows target only.
#pragma once

#include "gateway/kept_class_query_factory.h"
#include "gateway/query_factory.h"
#include "gateway/registration_watch_win.h"
#include "platform/unique_owner_win.h"

class SystemComCreation final : public ComCreation {
 public:
  HRESULT ResolveProgId(const WCHAR* progId, CLSID* clsid) override;
  HRESULT CreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object) override;
};

class SystemInprocClassObjects final : public InprocClassObjects {
 public:
  HRESULT GetInprocClassObject(REFCLSID clsid, IClassFactory** factory) override;
};

// The process's query creation: by ProgID over the system's COM, keeping the
// class objects of in-process servers while their registration stays as it
// was (KeptClassQueryFactory over the registry's change notifications).
//
// The kept class objects must go before COM is left on this thread, and the
// process joins COM after this object exists and leaves it before this
// object ends: so this object holds a join of its own, made first and left
// last, and the thread's last CoUninitialize comes after the release. Were
// that join refused, nothing would be kept.
class ComQueryFactory final : public QueryFactory {
 public:
  HRESULT CreateQuery(const WCHAR* progId, REFIID iid, void** object) override {
    if (!m_apartment.Joined()) return m_byProgId.CreateQuery(progId, iid, object);
    return m_kept.CreateQuery(progId, iid, object);
  }

 private:
  const ComApartment m_apartment;
  SystemComCreation m_system;
  ProgIdQueryFactory m_byProgId{m_system};
  SystemInprocClassObjects m_classObjects;
  RegistryRegistrationWatch m_watch;
  KeptClassQueryFactory m_kept{m_system, m_classObjects, m_watch};
};
