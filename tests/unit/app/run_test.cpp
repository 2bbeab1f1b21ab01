// tests/unit/app/run_test.cpp: the whole run in this process, with and without loader threads.
#include "app/run.h"
#include "app/exit_status.h"
#include "extract/device.h"
#include "tests/unit/fixtures.h"
#include "tests/unit/log_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

struct RunResult {
  int Status;
  std::string Output, Log;
};

RunResult RunWith(const RunSettings& Settings, const LoadFunction& Load = nullptr) {
  LogCapture Log;
  const int Status = RunAggregation(Settings, Load);
  return {Status, ReadFile(Settings.OutputPath), Log.Text()};
}

// Every fixture part file, numbered, with a broken file after every fifth.
RunSettings MakeRunDirectory(const fs::path& Dir) {
  fs::create_directories(Dir / "parts");
  int Number = 0;
  for (const std::string& Path : FixturePartFiles()) {
    char Name[16];
    std::snprintf(Name, sizeof Name, "%03d.xml", Number++);
    fs::copy_file(fs::u8path(Path), Dir / "parts" / Name);
    if (Number % 5 == 0) std::ofstream(Dir / "parts" / (std::string(Name) + "-broken.xml")) << "<AVRPART>";
  }
  std::ofstream(Dir / "merge.xml")
      << "<Settings><A>1</A></Settings><Devices><ATmegaDemo><K>v</K></ATmegaDemo></Devices>";
  RunSettings Settings;
  Settings.ImportDir = (Dir / "parts").string();
  Settings.MergePath = (Dir / "merge.xml").string();
  Settings.OutputPath = (Dir / "out.xml").string();
  Settings.FixedAggregationTime = "2008-08-17 18:35:20";
  return Settings;
}

// Loading ahead on other threads changes nothing anyone sees: the output, and
// every message in its place, failed loads included.
TEST(RunAggregation, LoaderThreadsChangeNothing) {
  const ScratchDirectory Scratch("run_test");
  const fs::path& Dir = Scratch.Path();
  RunSettings Settings = MakeRunDirectory(Dir);
  const RunResult Single = RunWith(Settings);
  EXPECT_EQ(0, Single.Status);
  EXPECT_NE(std::string::npos, Single.Log.find("-broken.xml\" for parsing, skipping."));
  EXPECT_GT(Single.Output.size(), 10000u);
  for (unsigned Threads : {1u, 2u, 3u, 7u, 16u}) {
    SCOPED_TRACE(Threads);
    Settings.LoaderThreads = Threads;
    const RunResult Threaded = RunWith(Settings);
    EXPECT_EQ(Single.Status, Threaded.Status);
    EXPECT_EQ(Single.Output, Threaded.Output);
    EXPECT_EQ(Single.Log, Threaded.Log);
  }
}

// A file that loads long after those behind it changes nothing either: their
// devices are built first, and wait, with their lines, to be written after it.
TEST(RunAggregation, AFileLoadedLastChangesNothing) {
  const ScratchDirectory Scratch("run_late_test");
  const fs::path& Dir = Scratch.Path();
  RunSettings Settings = MakeRunDirectory(Dir);
  const RunResult Single = RunWith(Settings);
  const std::string Late = (Dir / "parts" / "000.xml").string();
  std::atomic<int> OthersLoaded{0};
  int LoadedMeanwhile = 0;
  const LoadFunction LoadLate = [&](const std::string& Path) {
    if (Path == Late) {
      // Bounded, so that a run that waits for this file fails the test instead of hanging.
      for (int Wait = 0; OthersLoaded < 4 && Wait < 30000; ++Wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      LoadedMeanwhile = OthersLoaded;
    }
    LoadedFile File = LoadPartFile(Path, &PartDescriptionKeepRules(true));
    if (Path != Late) ++OthersLoaded;
    return File;
  };
  Settings.LoaderThreads = 2;
  const RunResult Threaded = RunWith(Settings, LoadLate);
  EXPECT_EQ(Single.Status, Threaded.Status);
  EXPECT_EQ(Single.Output, Threaded.Output);
  EXPECT_EQ(Single.Log, Threaded.Log);
  EXPECT_GE(LoadedMeanwhile, 4) << "the files behind the late one were loaded, and built, while it was";
}

// A load that throws for no fault of the file fails the run, with the reason,
// and writes nothing: an aggregate without that file's device would be wrong.
TEST(RunAggregation, ALoadThatThrowsFailsTheRun) {
  const ScratchDirectory Scratch("run_throw_test");
  const fs::path& Dir = Scratch.Path();
  RunSettings Settings = MakeRunDirectory(Dir);
  Settings.LoaderThreads = 2;
  const std::string Victim = (Dir / "parts" / "001.xml").string();
  const LoadFunction Throwing = [&Victim](const std::string& Path) -> LoadedFile {
    if (Path == Victim) throw std::runtime_error("the loader broke");
    return LoadPartFile(Path, &PartDescriptionKeepRules());
  };
  const RunResult Result = RunWith(Settings, Throwing);
  EXPECT_EQ(ExitUnexpected, Result.Status);
  EXPECT_NE(std::string::npos,
            Result.Log.find("Error: Failed to load XML file \"" + Victim + "\": the loader broke, aborting.\n"));
  EXPECT_EQ("", Result.Output) << "nothing is written";
}

}  // namespace
