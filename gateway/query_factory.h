// Creation of the gateway agent's query objects, behind a seam so that the
// command handlers can be driven with fake objects.
//
// The process creates each query object by its ProgID: the ProgID is first
// resolved to a class, and only if that succeeds is the class instantiated
// in any context (in-process, handler, local or remote server), without an
// outer object, and asked for the wanted interface.
#pragma once

#include "platform/win32.h"

class QueryFactory {
 public:
  // Creates the object registered under progId and asks it for iid. On
  // success returns a non-negative HRESULT and *object holds one reference
  // that the caller releases, or is null when the creation handed out
  // nothing; on failure returns the negative HRESULT of the step that failed
  // and *object is null.
  virtual HRESULT CreateQuery(const WCHAR* progId, REFIID iid, void** object) = 0;

 protected:
  ~QueryFactory() = default;
};

// CLSCTX_ALL: in-process server and handler, local and remote server.
inline constexpr DWORD kQueryClassContext = 0x17;

// The two platform steps behind creation by ProgID, with the forms of
// CLSIDFromProgID and CoCreateInstance; on Windows the system's
// (SystemComCreation, gateway/com_query_factory_win.h).
class ComCreation {
 public:
  virtual HRESULT ResolveProgId(const WCHAR* progId, CLSID* clsid) = 0;
  virtual HRESULT CreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object) = 0;

 protected:
  ~ComCreation() = default;
};

// Creation by ProgID over the given platform steps.
class ProgIdQueryFactory final : public QueryFactory {
 public:
  explicit ProgIdQueryFactory(ComCreation& creation) : m_creation(creation) {}
  HRESULT CreateQuery(const WCHAR* progId, REFIID iid, void** object) override;

 private:
  ComCreation& m_creation;
};
