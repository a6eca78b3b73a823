// Query creation through the system's COM: CLSIDFromProgID, then
// CoCreateInstance. Windows target only.
#pragma once

#include "gateway/query_factory.h"

class SystemComCreation final : public ComCreation {
 public:
  HRESULT ResolveProgId(const WCHAR* progId, CLSID* clsid) override;
  HRESULT CreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object) override;
};

// The process's query creation: by ProgID over the system's COM.
class ComQueryFactory final : public QueryFactory {
 public:
  HRESULT CreateQuery(const WCHAR* progId, REFIID iid, void** object) override {
    return m_byProgId.CreateQuery(progId, iid, object);
  }

 private:
  SystemComCreation m_system;
  ProgIdQueryFactory m_byProgId{m_system};
};
