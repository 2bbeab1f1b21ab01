// tests/unit/check/run_test.cpp: the whole check in this process, with and without loader threads.
#include "check/run.h"
#include "check/rules.h"
#include "tests/unit/fixtures.h"
#include "tests/unit/log_capture.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;

struct CheckResult {
  int Status;
  std::string Report, Log;
};

CheckResult CheckWith(const CheckSettings& Settings, unsigned LoaderThreads) {
  LogCapture Log;
  testing::internal::CaptureStdout();
  const int Status = RunCheck(Settings, LoaderThreads);
  const std::string Report = testing::internal::GetCapturedStdout();
  return {Status, Report, Log.Text()};
}

// Loading ahead on other threads changes nothing in the report: every fixture
// part file twice (so every device is a duplicate), with a broken file after
// every fifth, gives the same findings in the same order on any number of
// threads.
TEST(RunCheck, LoaderThreadsChangeNothing) {
  const ScratchDirectory Scratch("check_run_test");
  const fs::path& Dir = Scratch.Path();
  fs::create_directories(Dir / "parts");
  int Number = 0;
  for (const std::string& Path : FixturePartFiles()) {
    for (const char* Copy : {"a", "b"}) {
      const std::string Name = std::to_string(Number) + Copy + ".xml";
      fs::copy_file(fs::u8path(Path), Dir / "parts" / Name);
    }
    if (++Number % 5 == 0) std::ofstream(Dir / "parts" / (std::to_string(Number) + "-broken.xml")) << "<AVRPART>";
  }
  std::ofstream(Dir / "merge.xml") << "<Devices><NoSuchDevice><K>v</K></NoSuchDevice></Devices>";
  CheckSettings Settings;
  Settings.ImportDir = (Dir / "parts").string();
  Settings.MergePath = (Dir / "merge.xml").string();
  Settings.Reported = std::set<std::string>(CheckNames().begin(), CheckNames().end());

  const CheckResult Single = CheckWith(Settings, 0);
  EXPECT_NE(std::string::npos, Single.Report.find("-broken.xml:")) << Single.Report;
  EXPECT_NE(std::string::npos, Single.Report.find("[duplicate-device]"));
  for (unsigned Threads : {1u, 2u, 3u, 7u, 16u}) {
    SCOPED_TRACE(Threads);
    const CheckResult Threaded = CheckWith(Settings, Threads);
    EXPECT_EQ(Single.Status, Threaded.Status);
    EXPECT_EQ(Single.Report, Threaded.Report);
    EXPECT_EQ(Single.Log, Threaded.Log);
  }
}

}  // namespace
