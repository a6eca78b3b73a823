// A flood: another program sends 1 MiB commands back to back for 20 s from
// a window that never pumps. The process takes in no more than the
// program's share of its queue (the rest is refused: the send returns 0),
// waits out one reply's bound and then no more for that window, and goes on
// answering the console during the flood and right after it. Private bytes
// are sampled once a second and printed (the memory curve of
// docs/RELIABILITY.md); they must stay below 512 MiB.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "console/gw_commands.h"
#include "console/gw_console.h"
#include "platform/win32.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/tagged_browse.h"
#include "tests/e2e/stuck_sender.h"
#include "tests/e2e/tool_run.h"
#include "tests/e2e_reliability/reliability_support.h"

namespace gwconsole {
namespace {

using e2e::kTimeoutMs;

constexpr unsigned kFloodSeconds = 20;
constexpr unsigned long kCommandBytes = 1ul << 20;
constexpr std::size_t kMostPrivateBytes = std::size_t{512} << 20;

std::vector<std::uint8_t> BrowseTagged(std::uint64_t value) { return e2e::TaggedBrowse(L"flood", value); }

TEST(Flood, OneMebibyteCommandsFromANeverPumpingWindowLeaveTheProcessServing) {
  GatewayConsole console(e2e::UniqueServerName("flood"));
  ASSERT_NO_FATAL_FAILURE(reliability::StartServing(console));
  const std::size_t before = reliability::PrivateBytes(console.ProcessHandle());
  ToolRun flood(e2e::StuckSenderExe(),
                e2e::StuckSenderArguments(console.ProcessWindow(), L"flood", kCommandBytes, kFloodSeconds));
  ASSERT_TRUE(flood.Started());
  const UniqueHandle flooder(OpenProcess(SYNCHRONIZE, FALSE, flood.ProcessId()));
  ASSERT_TRUE(static_cast<bool>(flooder));
  const ULONGLONG start = GetTickCount64();

  // During the flood: one browse at a time from the console, memory sampled.
  std::size_t peak = before;
  std::string curve;
  std::uint64_t sent = 0;
  std::size_t answeredDuringFlood = 0;
  ULONGLONG nextSample = start;
  while (WaitForSingleObject(flooder.Get(), 0) == WAIT_TIMEOUT) {
    ASSERT_FALSE(console.HasExited()) << "the process ended during the flood";
    if (GetTickCount64() >= nextSample) {
      const std::size_t bytes = reliability::PrivateBytes(console.ProcessHandle());
      if (bytes > peak) peak = bytes;
      curve += " " + std::to_string((GetTickCount64() - start) / 1000) + "s:" + std::to_string(bytes >> 20);
      nextSample += 1000;
    }
    if (console.Replies().size() == sent) {
      ASSERT_EQ(console.SendCommand(kBrowsePCs, BrowseTagged(++sent)), 1);
    }
    console.WaitForReplies(static_cast<std::size_t>(sent), 200);
    answeredDuringFlood = console.Replies().size();
    ASSERT_LT(GetTickCount64() - start, (kFloodSeconds + 60) * 1000ull) << "the flood did not end";
  }
  const ULONGLONG floodEnd = GetTickCount64();
  DWORD exitCode = 0;
  const std::vector<std::string> lines = flood.Finish(exitCode);
  const e2e::StuckSenderCounts counts = e2e::ReadStuckSenderCounts(flood.Out());
  ASSERT_TRUE(counts.m_bRead) << Joined(lines);

  // Right after it: the console's command outstanding, and one more.
  ASSERT_EQ(console.SendCommand(kBrowsePCs, BrowseTagged(++sent)), 1);
  ASSERT_TRUE(console.WaitForReplies(static_cast<std::size_t>(sent), kTimeoutMs)) << "no reply after the flood";
  const ULONGLONG answeredAfter = GetTickCount64() - floodEnd;
  const std::size_t after = reliability::PrivateBytes(console.ProcessHandle());
  std::printf("flood: %u commands of %lu bytes sent in %u s, %u taken, %u refused, %u failed\n", counts.m_nSent,
              kCommandBytes, kFloodSeconds, counts.m_nTaken, counts.m_nRefused, counts.m_nFailed);
  std::printf("flood: private MiB over time:%s\n", curve.c_str());
  std::printf(
      "flood: private bytes %zu KiB before, peak %zu KiB, %zu KiB after; console answered %zu times during "
      "the flood, and %llu ms after its end\n",
      before >> 10, peak >> 10, after >> 10, answeredDuringFlood, static_cast<unsigned long long>(answeredAfter));

  EXPECT_LT(peak, kMostPrivateBytes);
  EXPECT_GT(counts.m_nRefused, 0u) << "the flood never reached the intake's limit";
  EXPECT_GE(answeredDuringFlood, 1u) << "the console was not answered while the flood lasted";
  for (std::size_t i = 0; i < console.Replies().size(); ++i) {
    const auto decoded = DecodeBrowseReply(console.Replies()[i].m_vPayload);
    ASSERT_TRUE(decoded.has_value()) << "reply " << i;
    EXPECT_EQ(decoded->m_nValue, i + 1);
    EXPECT_EQ(console.Replies()[i].m_hFrom, console.ProcessWindow());
  }
  ASSERT_TRUE(console.ReleaseCloseMutex());
  EXPECT_TRUE(console.WaitForExit(kTimeoutMs).has_value());
}

}  // namespace
}  // namespace gwconsole
