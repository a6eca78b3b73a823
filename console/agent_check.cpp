#include "console/agent_check.h"

#include <cstdio>

#include "console/console_script.h"
#include "gateway/query_interfaces.h"

namespace gwconsole {

namespace {

struct BuildFacts {
  const char* name;           // "x64"
  int viewBits;               // 64
  std::uint16_t machine;
  const ViewRegistration& (*view)(const ProgIdRegistration&);
};

const BuildFacts& Facts(Build build) {
  static const BuildFacts x64{"x64", 64, kMachineX64, [](const ProgIdRegistration& r) -> const ViewRegistration& {
                                return r.m_view64;
                              }};
  static const BuildFacts x86{"x86", 32, kMachineX86, [](const ProgIdRegistration& r) -> const ViewRegistration& {
                                return r.m_view32;
                              }};
  return build == Build::kX64 ? x64 : x86;
}

constexpr Build kBuilds[] = {Build::kX64, Build::kX86};

std::string MachineName(std::uint16_t machine) {
  if (machine == kMachineX64) return "x64";
  if (machine == kMachineX86) return "x86";
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%04x", machine);
  return buffer;
}

// COM reads ThreadingModel without regard to case.
bool EqualsAsciiNoCase(const std::wstring& a, const wchar_t* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i] != L'\0'; ++i) {
    const auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return i == a.size() && b[i] == L'\0';
}

std::string DescribeView(const ViewRegistration& view) {
  if (!view.m_sPath) return "not registered";
  std::string text = ToUtf8(*view.m_sPath) + " (";
  if (!view.m_bFileExists) {
    text += "file not found";
  } else if (!view.m_oMachine) {
    text += "file exists, not a DLL that can be loaded";
  } else {
    text += "file exists, " + MachineName(*view.m_oMachine) + " DLL";
  }
  text += ", ThreadingModel " + (view.m_sThreadingModel.empty() ? std::string("(none)") : ToUtf8(view.m_sThreadingModel));
  return text + ")";
}

std::string ViewToJson(const ViewRegistration& view) {
  const std::string machine = view.m_oMachine ? JsonString(MachineName(*view.m_oMachine)) : "null";
  return "{\"path\":" + (view.m_sPath ? JsonString(ToUtf8(*view.m_sPath)) : std::string("null")) +
         ",\"fileExists\":" + (view.m_bFileExists ? "true" : "false") + ",\"machine\":" + machine +
         ",\"threadingModel\":" + JsonString(ToUtf8(view.m_sThreadingModel)) + "}";
}

bool UsableByAll(const std::vector<ProgIdRegistration>& registrations, Build build) {
  for (const auto& r : registrations) {
    if (!UsableBy(r, build).m_bUsable) return false;
  }
  return !registrations.empty();
}

}  // namespace

Usability UsableBy(const ProgIdRegistration& registration, Build build) {
  const BuildFacts& facts = Facts(build);
  const ViewRegistration& view = facts.view(registration);
  const std::string bits = std::to_string(facts.viewBits);
  if (!registration.m_oClsid) return {false, "the ProgID is not registered (800401f3)"};
  if (!view.m_sPath) return {false, "no InprocServer32 in the " + bits + "-bit registry view (80040154)"};
  if (!view.m_bFileExists) return {false, "the file it names is not there"};
  if (view.m_oMachine != facts.machine) {
    return {false, "the file is not an " + std::string(facts.name) + " DLL" +
                       (view.m_oMachine ? " but " + MachineName(*view.m_oMachine) : std::string())};
  }
  if (!EqualsAsciiNoCase(view.m_sThreadingModel, L"Both") && !EqualsAsciiNoCase(view.m_sThreadingModel, L"Free")) {
    return {false, "ThreadingModel " +
                       (view.m_sThreadingModel.empty() ? std::string("(none)") : ToUtf8(view.m_sThreadingModel)) +
                       " cannot serve the process's multithreaded apartment (80004002)"};
  }
  return {true, {}};
}

std::vector<std::string> DescribeAgentCheck(const std::vector<ProgIdRegistration>& registrations, bool json,
                                            Build judged) {
  std::vector<std::string> lines;
  for (const auto& r : registrations) {
    const std::string clsid = r.m_oClsid ? ToUtf8(*r.m_oClsid) : std::string();
    if (json) {
      std::string usable, reasons;
      for (Build build : kBuilds) {
        const Usability u = UsableBy(r, build);
        const std::string key = JsonString(Facts(build).name);
        usable += (usable.empty() ? "" : ",") + key + ":" + (u.m_bUsable ? "true" : "false");
        if (!u.m_bUsable) reasons += (reasons.empty() ? "" : ",") + key + ":" + JsonString(u.m_sReason);
      }
      lines.push_back("{\"progId\":" + JsonString(ToUtf8(r.m_sProgId)) +
                      ",\"clsid\":" + (r.m_oClsid ? JsonString(clsid) : std::string("null")) +
                      ",\"view64\":" + ViewToJson(r.m_view64) + ",\"view32\":" + ViewToJson(r.m_view32) +
                      ",\"usableBy\":{" + usable + "},\"reasons\":{" + reasons + "}}");
      continue;
    }
    lines.push_back(ToUtf8(r.m_sProgId));
    lines.push_back("  CLSID " + (r.m_oClsid ? clsid : std::string("(the ProgID is not registered)")));
    lines.push_back("  64-bit view: " + DescribeView(r.m_view64));
    lines.push_back("  32-bit view: " + DescribeView(r.m_view32));
    for (Build build : kBuilds) {
      const Usability u = UsableBy(r, build);
      lines.push_back(std::string("  ") + Facts(build).name + " process: " +
                      (u.m_bUsable ? "usable" : "not usable: " + u.m_sReason));
    }
  }
  if (json) {
    lines.push_back(std::string("{\"summary\":{\"x64\":") + (UsableByAll(registrations, Build::kX64) ? "true" : "false") +
                    ",\"x86\":" + (UsableByAll(registrations, Build::kX86) ? "true" : "false") +
                    ",\"judged\":" + JsonString(Facts(judged).name) + "}}");
  } else {
    for (Build build : kBuilds) {
      lines.push_back(std::string(Facts(build).name) + " process: " +
                      (UsableByAll(registrations, build) ? "can create every query object"
                                                         : "cannot create every query object") +
                      (build == judged ? " (the build judged)" : ""));
    }
  }
  return lines;
}

int AgentCheckExitCode(const std::vector<ProgIdRegistration>& registrations, Build judged) {
  return UsableByAll(registrations, judged) ? 0 : kAgentUnusableExit;
}

std::vector<std::wstring> AgentProgIds() {
  return {kFindClientsQueryProgId, kGetIPRangesQueryProgId, kGetMessageRecipientListQueryProgId};
}

}  // namespace gwconsole
