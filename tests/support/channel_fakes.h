// The window system as the command channel sees it, one fake per seam:
// posts counted (and held, as a real queue holds them), replies' sends
// recorded, and windows owned by programs a rule names. The channel's unit
// tests, the fuzz harness and the bench drive the channel with these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/win32.h"
#include "channel/seam_command_poster.h"
#include "channel/seam_copy_data_sender.h"
#include "channel/seam_window_ownership.h"

// Posted process-command messages are only counted; whoever stands for the
// message loop delivers them by taking m_nPending down. A post can be lost
// (when the thread's queue is at its quota) while another is pending, if
// m_loseIf says so.
class CountingPoster final : public CommandPoster {
 public:
  void PostProcessCommand() override {
    ++m_nPosts;
    if (m_nPending > 0 && m_loseIf && m_loseIf()) return;
    ++m_nPending;
  }

  int m_nPending = 0;       // posted and not yet delivered
  std::size_t m_nPosts = 0;  // every post, lost ones included
  std::function<bool()> m_loseIf;
};

// One send of a reply, as the system would carry it.
struct SentCopyData {
  HWND m_hTarget = nullptr;
  ULONG_PTR m_nCode = 0;  // dwData
  DWORD m_nSize = 0;      // cbData
  bool m_bNullData = false;
  std::vector<BYTE> m_vBytes;  // a copy of the cbData bytes
  DWORD m_nBoundMs = 0;
  bool m_bGiveUpIfHung = false;
};

// Records every send (kEverySend), or keeps only the latest in one reused
// record (kLatestSend, so that a long run copies each reply once and grows
// nothing). During a send, m_duringSend runs once (the console's next command
// can arrive inside it). The outcome is m_answer's if set, else the next of
// m_vOutcomes, else delivered.
class RecordingCopyDataSender final : public CopyDataSender {
 public:
  enum Keeping { kEverySend, kLatestSend };
  explicit RecordingCopyDataSender(Keeping keeping = kEverySend) : m_bEverySend(keeping == kEverySend) {}

  SendResult SendCopyData(HWND target, const COPYDATASTRUCT& data, DWORD boundMs, HungTarget hung) override {
    ++m_nSends;
    if (m_bEverySend || m_vSent.empty()) m_vSent.emplace_back();
    SentCopyData& sent = m_vSent.back();
    sent.m_hTarget = target;
    sent.m_nCode = data.dwData;
    sent.m_nSize = data.cbData;
    sent.m_bNullData = data.lpData == nullptr;
    if (data.lpData != nullptr) {
      const BYTE* bytes = static_cast<const BYTE*>(data.lpData);
      sent.m_vBytes.assign(bytes, bytes + data.cbData);
    } else {
      sent.m_vBytes.clear();
    }
    sent.m_nBoundMs = boundMs;
    sent.m_bGiveUpIfHung = hung == HungTarget::kGiveUp;
    if (m_duringSend) {
      auto hook = std::move(m_duringSend);
      m_duringSend = nullptr;
      hook();
    }
    if (m_answer) return m_answer(m_vSent.back());
    if (m_vOutcomes.empty()) return SendResult{SendOutcome::kDelivered, 0};
    const SendResult result = m_vOutcomes.front();
    m_vOutcomes.erase(m_vOutcomes.begin());
    return result;
  }

  long m_nSends = 0;
  std::vector<SentCopyData> m_vSent;
  std::function<void()> m_duringSend;
  std::function<SendResult(const SentCopyData&)> m_answer;
  std::vector<SendResult> m_vOutcomes;

 private:
  bool m_bEverySend;
};

// Which program owns a window: the listed windows' (0 for this process's own
// and for handles that name no window), else what m_pOtherwise says.
class RuledOwnership final : public WindowOwnership {
 public:
  using Rule = DWORD (*)(HWND window);
  explicit RuledOwnership(Rule otherwise, std::vector<std::pair<HWND, DWORD>> listed = {})
      : m_pOtherwise(otherwise), m_vListed(std::move(listed)) {}

  DWORD OtherProgramOf(HWND window) const override {
    for (const auto& [listed, program] : m_vListed) {
      if (listed == window) return program;
    }
    return m_pOtherwise(window);
  }

 private:
  Rule m_pOtherwise;
  std::vector<std::pair<HWND, DWORD>> m_vListed;
};
