// tests/unit/app/run_test.cpp: the whole run in this process, with and without loader threads.
#include "app/run.h"
#include "app/settings.h"
#include "tests/unit/fixtures.h"
#include "tests/unit/log_capture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

std::string ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

struct RunResult {
  int Status;
  std::string Output, Log;
};

RunResult RunWith(unsigned LoaderThreads) {
  LogCapture Log;
  const int Status = RunAggregation(LoaderThreads);
  return {Status, ReadFile(PartDesciptionName_wxS), Log.Text()};
}

// Loading ahead on other threads changes nothing anyone sees: the output, and
// every message in its place, failed loads included.
TEST(RunAggregation, LoaderThreadsChangeNothing) {
  namespace fs = std::filesystem;
  const fs::path Dir = fs::path(testing::TempDir()) / "run_test";
  fs::remove_all(Dir);
  fs::create_directories(Dir / "parts");
  int Number = 0;
  for (const std::string& Path : FixturePartFiles()) {
    char Name[16];
    std::snprintf(Name, sizeof Name, "%03d.xml", Number++);
    fs::copy_file(Path, Dir / "parts" / Name);
    if (Number % 5 == 0) std::ofstream(Dir / "parts" / (std::string(Name) + "-broken.xml")) << "<AVRPART>";
  }
  std::ofstream(Dir / "merge.xml") << "<Settings><A>1</A></Settings><Devices><ATmegaDemo><K>v</K></ATmegaDemo></Devices>";

  PartDiscriptionDir_wxS = (Dir / "parts").string();
  PartDesciptionNameMerge_wxS = (Dir / "merge.xml").string();
  PartDesciptionName_wxS = (Dir / "out.xml").string();
  FixedAggregationTime_wxS = "2008-08-17 18:35:20";
  const RunResult Single = RunWith(0);
  const RunResult Threaded = RunWith(2);
  const RunResult Many = RunWith(7);
  PartDiscriptionDir_wxS = "PartDescriptionFiles";
  PartDesciptionNameMerge_wxS = "part_descriptions_merge.xml";
  PartDesciptionName_wxS = "part_descriptions.xml";
  FixedAggregationTime_wxS.clear();

  EXPECT_EQ(0, Single.Status);
  EXPECT_NE(std::string::npos, Single.Log.find("-broken.xml\" for parsing, skipping."));
  EXPECT_GT(Single.Output.size(), 10000u);
  for (const RunResult* Other : {&Threaded, &Many}) {
    EXPECT_EQ(Single.Status, Other->Status);
    EXPECT_EQ(Single.Output, Other->Output);
    EXPECT_EQ(Single.Log, Other->Log);
  }
  fs::remove_all(Dir);
}

}  // namespace
