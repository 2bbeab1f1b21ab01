// tests/unit/posix/process_test.cpp: the termination cleanup, run where a signal ends the process.
#include "platform/process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace {

void SayCleaned() { platform::WriteFixedLine("cleaned up\n"); }

// Each case runs in a process of its own, started afresh, so that what an
// earlier test installed does not count.
class TerminationCleanup : public testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(TerminationCleanup, RunsBeforeTheSignalEndsTheProcess) {
  EXPECT_EXIT(
      {
        platform::SetTerminationCleanup(SayCleaned);
        std::raise(SIGTERM);
        std::exit(0);
      },
      testing::KilledBySignal(SIGTERM), "cleaned up");
}

// A signal the process was started ignoring (nohup, a background job) stays
// ignored: the cleanup's handler does not take its place.
TEST_F(TerminationCleanup, LeavesAnIgnoredSignalIgnored) {
  EXPECT_EXIT(
      {
        std::signal(SIGHUP, SIG_IGN);
        platform::SetTerminationCleanup(SayCleaned);
        std::raise(SIGHUP);
        std::exit(7);
      },
      testing::ExitedWithCode(7), "");
}

}  // namespace
