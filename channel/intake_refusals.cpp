#include "channel/intake_refusals.h"

#include <climits>

namespace {

int Clamped(std::uint64_t value) { return value > INT_MAX ? INT_MAX : static_cast<int>(value); }

const WCHAR* Reason(RefusalCause cause) {
  switch (cause) {
    case RefusalCause::kQueueFull:
      return TOLV_W("the queue is full");
    case RefusalCause::kShareFull:
      return TOLV_W("its program holds its share of the queue");
    default:
      return TOLV_W("no memory for its copy");
  }
}

}  // namespace

void IntakeRefusals::Refused(DWORD program, HWND window, std::uint32_t number, DWORD size, RefusalCause cause) {
  if (!m_bInRun || m_nProgram != program) {
    EndRun();
    m_bInRun = true;
    m_nProgram = program;
    m_log.LogLine(TOLV_W("Command %d of %d bytes from HWND %x (process %d) refused: %s"), static_cast<int>(number),
                  Clamped(size), static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(window)),
                  static_cast<int>(program), Reason(cause));
  }
  ++m_nCommands;
  m_nBytes += size;
}

void IntakeRefusals::TakenIn(DWORD program) {
  if (m_bInRun && m_nProgram == program) EndRun();
}

void IntakeRefusals::EndRun() {
  if (!m_bInRun) return;
  m_log.LogLine(TOLV_W("Refused %d commands (%d KiB) from process %d"), Clamped(m_nCommands),
                Clamped(m_nBytes >> 10), static_cast<int>(m_nProgram));
  m_bInRun = false;
  m_nCommands = 0;
  m_nBytes = 0;
}
