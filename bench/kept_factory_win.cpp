// A variant of the process's query creation, for measuring one proposed
// change end to end: the ProgID is resolved once and the class factory kept,
// and each command's object comes from IClassFactory::CreateInstance.
//
// TolvGWComms_kept.exe (bench only, never shipped): the real process with
// this creation in place of the system's; everything else is the same.
#include <cstring>
#include <map>
#include <string>

#include "gateway/query_factory.h"
#include "platform/win32.h"
#include "process/gateway_process_win.h"

namespace {

using WString = std::basic_string<WCHAR>;

struct ClsidLess {
  bool operator()(const CLSID& a, const CLSID& b) const { return std::memcmp(&a, &b, sizeof(CLSID)) < 0; }
};

// The kept factories are never released: this object outlives the process's
// COM apartment, after which a release could reach an unloaded server.
class KeptFactoryCreation final : public ComCreation {
 public:
  HRESULT ResolveProgId(const WCHAR* progId, CLSID* clsid) override {
    const WString key(progId);
    const auto found = m_resolved.find(key);
    if (found != m_resolved.end()) {
      *clsid = found->second;
      return S_OK;
    }
    const HRESULT result = CLSIDFromProgID(progId, clsid);
    if (SUCCEEDED(result)) m_resolved.emplace(key, *clsid);
    return result;
  }

  HRESULT CreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object) override {
    auto found = m_factories.find(clsid);
    if (found == m_factories.end()) {
      IClassFactory* factory = nullptr;
      const HRESULT result =
          CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
      if (FAILED(result)) {
        *object = nullptr;
        return result;
      }
      found = m_factories.emplace(clsid, factory).first;
    }
    return found->second->CreateInstance(outer, iid, object);
  }

 private:
  std::map<WString, CLSID> m_resolved;
  std::map<CLSID, IClassFactory*, ClsidLess> m_factories;
};

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
  KeptFactoryCreation creation;
  ProgIdQueryFactory queries(creation);
  return RunGatewayProcess(instance, commandLine, queries);
}
