// gwconsole check-agent: whether the gateway agent's three query classes can
// be created, and by which build of the process, told from the registry and
// the files it names.
//
// An in-process server loads only into a process of its own bitness: the x64
// process reads a class's InprocServer32 from the 64-bit registry view, the
// x86 process from the 32-bit view (WOW6432Node); the ProgID keys are shared
// by both views. So for each ProgID the report gives its CLSID, the DLL path
// of each view, whether that file exists and is a DLL of that bitness, its
// ThreadingModel, and for each build either "usable" or the first reason it
// is not, with the HRESULT the process then logs where that is certain:
//   ProgID missing                     800401f3 (CO_E_CLASSSTRING)
//   no InprocServer32 in the view      80040154 (REGDB_E_CLASSNOTREG)
//   ThreadingModel other than Both or Free: creation from the process's
//                                      multithreaded apartment needs a proxy
//                                      these interfaces lack, 80004002
//   file missing, or not of the build's bitness: the DLL cannot be loaded.
//
// Gathering (agent_check_win.cpp) reads the registry; deciding and printing
// (agent_check.cpp) work on the gathered facts alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gwconsole {

// PE machine numbers of the two builds.
inline constexpr std::uint16_t kMachineX64 = 0x8664;
inline constexpr std::uint16_t kMachineX86 = 0x014C;

// What one registry view holds for a class.
struct ViewRegistration {
  std::optional<std::wstring> m_sPath;    // InprocServer32's default value (expanded); nullopt: no key
  std::wstring m_sThreadingModel;         // empty when absent
  bool m_bFileExists = false;
  std::optional<std::uint16_t> m_oMachine;  // the file's PE machine; nullopt: not a readable PE file
};

struct ProgIdRegistration {
  std::wstring m_sProgId;
  std::optional<std::wstring> m_oClsid;  // <ProgID>\CLSID; nullopt: the ProgID is not registered
  ViewRegistration m_view64;
  ViewRegistration m_view32;
};

enum class Build { kX64, kX86 };

// Whether `build` of the process can create the class, and if not, why.
struct Usability {
  bool m_bUsable = false;
  std::string m_sReason;  // empty when usable
};
Usability UsableBy(const ProgIdRegistration& registration, Build build);

// The report: readable lines, or one JSON object per ProgID and a summary;
// both builds are described, `judged` is the one the verdict is about.
std::vector<std::string> DescribeAgentCheck(const std::vector<ProgIdRegistration>& registrations, bool json,
                                            Build judged);

// 0 when the judged build can create all three classes, 4 otherwise: the
// other build's agent is of no use to this build's process.
inline constexpr int kAgentUnusableExit = 4;
int AgentCheckExitCode(const std::vector<ProgIdRegistration>& registrations, Build judged);

// The ProgIDs the process creates its query objects by, in command order.
std::vector<std::wstring> AgentProgIds();

// Reads both registry views and the files they name (Windows).
std::vector<ProgIdRegistration> GatherAgentRegistrations(const std::vector<std::wstring>& progIds);

}  // namespace gwconsole
