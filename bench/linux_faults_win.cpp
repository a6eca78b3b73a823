#include "bench/linux_faults_win.h"

#include <windows.h>

#include <cwchar>

namespace {

// The whole of a small /proc file (its size reads as 0, so read until the end).
std::optional<std::string> ReadProcFile(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  CloseHandle(file);
  return text;
}

std::string LastWord(const std::string& commandLine) {
  // Arguments are separated by NULs; Wine pads the Windows command line with spaces.
  std::string words = commandLine;
  for (char& c : words) {
    if (c == '\0') c = ' ';
  }
  const auto end = words.find_last_not_of(' ');
  if (end == std::string::npos) return {};
  const auto begin = words.find_last_of(' ', end);
  return words.substr(begin == std::string::npos ? 0 : begin + 1, end - (begin == std::string::npos ? 0 : begin + 1) + 1);
}

}  // namespace

std::optional<LinuxProcessFaults> LinuxProcessFaults::FindByLastWord(const std::wstring& lastWord) {
  const std::string wanted(lastWord.begin(), lastWord.end());  // server names are ASCII
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW(L"Z:\\proc\\*", &entry);
  if (find == INVALID_HANDLE_VALUE) return std::nullopt;
  // The word is made by the caller for this run alone, so no shell or launcher
  // has it last on its command line; two matches are a fault, not a choice.
  std::optional<LinuxProcessFaults> found;
  int matches = 0;
  do {
    const wchar_t* name = entry.cFileName;
    if (*name < L'0' || *name > L'9') continue;
    const auto commandLine = ReadProcFile(L"Z:\\proc\\" + std::wstring(name) + L"\\cmdline");
    if (commandLine && LastWord(*commandLine) == wanted) {
      found = LinuxProcessFaults(std::wcstoul(name, nullptr, 10));
      ++matches;
    }
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  if (matches > 1) return std::nullopt;
  return found;
}

std::optional<FaultCounts> LinuxProcessFaults::Read() const {
  const auto stat = ReadProcFile(L"Z:\\proc\\" + std::to_wstring(m_nPid) + L"\\stat");
  if (!stat) return std::nullopt;
  return ParseProcStat(*stat);
}

std::optional<std::uint64_t> LinuxProcessFaults::RssAnonKiB() const {
  const auto status = ReadProcFile(L"Z:\\proc\\" + std::to_wstring(m_nPid) + L"\\status");
  if (!status) return std::nullopt;
  return ParseRssAnonKiB(*status);
}
