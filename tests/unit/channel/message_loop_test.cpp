#include "channel/message_loop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/log_doubles.h"
#include "tests/support/wide_text.h"

namespace {

using Retrieval = MessageSource::Retrieval;

// Plays a script of retrievals ('m' a message, 'q' the quit message, 'f' a
// failed retrieval) and writes every call into a trace: G retrieve,
// D dispatch, P poll of the mutex, W wait after a failure.
class ScriptedSource final : public MessageSource {
 public:
  ScriptedSource(std::string script, int letGoAtPoll, int letGoAtWait)
      : m_sScript(std::move(script)), m_nLetGoAtPoll(letGoAtPoll), m_nLetGoAtWait(letGoAtWait) {}

  Retrieval Retrieve() override {
    m_sTrace += 'G';
    if (m_iNext >= m_sScript.size()) {
      ADD_FAILURE() << "the loop went on after its script: " << m_sTrace;
      return Retrieval::kQuit;
    }
    switch (m_sScript[m_iNext++]) {
      case 'm':
        return Retrieval::kMessage;
      case 'f':
        return Retrieval::kFailed;
      default:
        return Retrieval::kQuit;
    }
  }
  void DispatchRetrieved() override { m_sTrace += 'D'; }
  bool CloseMutexLetGo() override {
    m_sTrace += 'P';
    return m_nPolls++ == m_nLetGoAtPoll;
  }
  bool WaitForInputOrLetGo() override {
    m_sTrace += 'W';
    return m_nWaits++ == m_nLetGoAtWait;
  }
  DWORD LastError() override { return 8; }

  std::string m_sTrace;

 private:
  std::string m_sScript;
  std::size_t m_iNext = 0;
  int m_nLetGoAtPoll;
  int m_nLetGoAtWait;
  int m_nPolls = 0;
  int m_nWaits = 0;
};

struct LoopCase {
  const char* name;
  const char* script;
  int letGoAtPoll;  // the poll (0-based) that finds the mutex let go; -1 none
  int letGoAtWait;  // likewise for the wait after a failure
  const char* trace;
  int errorLines;  // "Error retrieving message 8" lines written
};

void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

class MessageLoopTest : public ::testing::TestWithParam<LoopCase> {};

TEST_P(MessageLoopTest, LeavesOnlyOnQuitOrLetGoAndNeverRedispatches) {
  const LoopCase& c = GetParam();
  ScriptedSource source(c.script, c.letGoAtPoll, c.letGoAtWait);
  RecordingLog log;
  RunMessageLoop(source, log);
  EXPECT_EQ(source.m_sTrace, c.trace);
  EXPECT_EQ(log.m_vLines,
            std::vector<std::string>(static_cast<std::size_t>(c.errorLines), "Error retrieving message 8"));
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, MessageLoopTest,
    ::testing::Values(
        LoopCase{"quit_after_messages", "mmq", -1, -1, "GDPGDPG", 0},
        LoopCase{"let_go_after_a_message", "mmm", 1, -1, "GDPGDP", 0},
        // A failure dispatches nothing, is polled after like a message, and
        // waits for new input before the next try.
        LoopCase{"failure_then_quit", "fq", -1, -1, "GPWG", 1},
        // One line per run of failures, a new one after a message came between.
        LoopCase{"runs_of_failures", "fffmffq", -1, -1, "GPWGPWGPWGDPGPWGPWG", 2},
        LoopCase{"let_go_seen_by_the_poll_after_a_failure", "ff", 0, -1, "GP", 1},
        LoopCase{"let_go_during_the_wait", "ff", -1, 0, "GPW", 1},
        LoopCase{"failure_then_message_then_let_go", "fm", 1, -1, "GPWGDP", 1}),
    [](const ::testing::TestParamInfo<LoopCase>& param) { return std::string(param.param.name); });

}  // namespace
