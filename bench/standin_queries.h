// Stand-ins for the sample agent's query objects, answering what it answers
// for the benchmark's requests from memory (its eight PCs, its four ranges):
// the process's work without COM's creation and without the agent's own.
// Used by bench/channel_path.cpp (both targets) and, as the process's query
// creation, by TolvGWComms_standin.exe (bench/standin_factory_win.cpp).
#pragma once

#include "gateway/query_factory.h"
#include "platform/win32.h"

namespace standin {

// The platform's two creation steps over the stand-ins: a ProgID of the two
// benchmarked queries resolves to a class of ours, any other fails as an
// unregistered one does.
class Creation final : public ComCreation {
 public:
  HRESULT ResolveProgId(const WCHAR* progId, CLSID* clsid) override;
  HRESULT CreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object) override;
};

}  // namespace standin
