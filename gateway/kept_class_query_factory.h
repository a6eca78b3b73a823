// Creation by ProgID that keeps what it resolved between commands: the class
// of each ProgID and the class object of an in-process server, so that a
// command's object costs one IClassFactory::CreateInstance instead of a walk
// through the registry.
//
// What the operator sees is what creation by ProgID (ProgIdQueryFactory)
// gives: the registration is watched from before it is read, and a change
// of anything watched drops everything kept before the next creation, so a
// registration, re-registration or unregistration takes effect at the next
// command with the same result codes. Each command still gets an object of
// its own. Only a class that its in-process server serves is kept: any other
// (a local or remote server, an in-process handler, or a class that is not
// there) goes through the same two steps as ProgIdQueryFactory on every
// command and keeps nothing, so no server process is held alive between
// commands. What cannot be watched is not kept.
#pragma once

#include <string>
#include <vector>

#include "gateway/query_factory.h"
#include "platform/unique_owner.h"
#include "platform/win32.h"

// The class object of a class that an in-process server serves: on Windows
// CoGetClassObject with CLSCTX_INPROC_SERVER and IID_IClassFactory. On
// success *factory holds one reference.
class InprocClassObjects {
 public:
  virtual HRESULT GetInprocClassObject(REFCLSID clsid, IClassFactory** factory) = 0;

 protected:
  ~InprocClassObjects() = default;
};

// Whether the registration that creation read may have changed. A watch
// starts before the keys are read, so a change made while they are read
// shows at the next look.
class RegistrationWatch {
 public:
  // Watches what resolving progId reads; false when that cannot be watched.
  virtual bool WatchProgId(const WCHAR* progId) = 0;
  // Watches what creating an object of clsid reads; false when that cannot
  // be watched.
  virtual bool WatchClass(REFCLSID clsid) = 0;
  // True when anything watched has changed since it was watched.
  virtual bool Changed() = 0;
  // Ends every watch; nothing is watched, and nothing has changed, after it.
  virtual void Clear() = 0;

 protected:
  ~RegistrationWatch() = default;
};

class KeptClassQueryFactory final : public QueryFactory {
 public:
  KeptClassQueryFactory(ComCreation& creation, InprocClassObjects& classObjects, RegistrationWatch& watch)
      : m_creation(creation), m_classObjects(classObjects), m_watch(watch) {}
  ~KeptClassQueryFactory() { Forget(); }
  KeptClassQueryFactory(const KeptClassQueryFactory&) = delete;
  KeptClassQueryFactory& operator=(const KeptClassQueryFactory&) = delete;

  HRESULT CreateQuery(const WCHAR* progId, REFIID iid, void** object) override;

  // Releases every class object kept and ends the watches: whoever joined
  // COM calls it (or destroys this) before leaving it.
  void Forget();

 private:
  struct KeptClass {
    std::basic_string<WCHAR> m_sProgId;
    ComPtr<IClassFactory> m_pFactory;
  };

  IClassFactory* KeptFor(const WCHAR* progId) const;
  HRESULT CreateAndKeep(const WCHAR* progId, REFIID iid, void** created);

  ComCreation& m_creation;
  InprocClassObjects& m_classObjects;
  RegistrationWatch& m_watch;
  // One per ProgID that creation was asked for: three in the process.
  std::vector<KeptClass> m_vKept;
};
