// tests/unit/common/file_loader_test.cpp: order, failures and retries of loads run ahead.
#include "common/file_loader.h"
#include "tests/unit/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

// A load that gives a one-element document named after the path, except:
// "alloc" throws std::bad_alloc, "throw" a runtime error, and "short" runs
// short of a resource the first time it is loaded.
class FakeLoads {
 public:
  LoadedFile operator()(const std::string& Path) {
    int Attempt;
    {
      std::lock_guard<std::mutex> Lock(Mutex_);
      Attempt = ++Attempts_[Path];
    }
    if (Path == "alloc") throw std::bad_alloc();
    if (Path == "throw") throw std::runtime_error("broken loader");
    LoadedFile File;
    if (Path == "short" && Attempt == 1) {
      File.Result = FailedLoad(LoadFault::System, "", platform::TooManyFilesError());
      return File;
    }
    File.Doc = std::make_unique<pugi::xml_document>();
    File.Doc->append_child(Path.c_str());
    File.Result.Loaded = true;
    return File;
  }
  int Attempts(const std::string& Path) {
    std::lock_guard<std::mutex> Lock(Mutex_);
    return Attempts_[Path];
  }

 private:
  std::mutex Mutex_;
  std::map<std::string, int> Attempts_;
};

TEST(FileLoader, HandsOverEachFileOnceWithEveryFailureAsThatFilesResult) {
  const std::vector<std::string> Paths = {"a", "alloc", "short", "throw", "z"};
  for (unsigned Workers : {0u, 1u, 2u, 7u}) {
    SCOPED_TRACE(Workers);
    FakeLoads Loads;
    FileLoader Loader(
        Paths, [&Loads](const std::string& Path) { return Loads(Path); }, Workers);
    std::vector<std::string> Got(Paths.size(), "(not taken)");
    for (size_t i = 0; i < Paths.size(); ++i) {
      const TakenFile Taken = Loader.Take();
      ASSERT_LT(Taken.Index, Paths.size());
      const LoadedFile& File = Taken.File;
      Got[Taken.Index] = File.Doc ? File.Doc->first_child().name() : "(" + File.Result.Reason + ")";
    }
    EXPECT_EQ((std::vector<std::string>{"a", "(out of memory)", "short", "(broken loader)", "z"}), Got);
    EXPECT_EQ(2, Loads.Attempts("short")) << "a load that ran short is tried once more";
    EXPECT_EQ(Workers ? 3 : 2, Loads.Attempts("alloc")) << "and a third time once the workers are stopped";
    if (Workers == 0) {
      EXPECT_EQ(1, Loads.Attempts("throw")) << "a broken file is not tried again";
    } else {
      EXPECT_LE(Loads.Attempts("throw"), 2)
          << "only loaded again when the workers stop and free what they loaded ahead";
    }
  }
}

// The second try of a load that ran short of a resource runs with no other
// load under way: the workers start none until that file is handed over.
TEST(FileLoader, RetriesAShortLoadAlone) {
  std::vector<std::string> Paths(12, "x");
  Paths[1] = "short";
  for (unsigned Workers : {1u, 2u, 3u}) {
    SCOPED_TRACE(Workers);
    std::atomic<int> Running{0};
    std::atomic<int> ShortTries{0};
    std::atomic<bool> RetriedAlone{false};
    FileLoader Loader(
        Paths,
        [&](const std::string& Path) {
          const int Others = Running++;
          if (Path == "short" && ++ShortTries == 2) RetriedAlone = Others == 0;
          // Long enough for the workers to be busy when the caller retries.
          std::this_thread::sleep_for(std::chrono::milliseconds(3));
          LoadedFile File;
          if (Path == "short" && ShortTries == 1) {
            File.Result = FailedLoad(LoadFault::OutOfMemory);
          } else {
            File.Result.Loaded = true;
            File.Doc = std::make_unique<pugi::xml_document>();
          }
          --Running;
          return File;
        },
        Workers);
    for (size_t i = 0; i < Paths.size(); ++i) EXPECT_TRUE(Loader.Take().File.Doc) << i;
    EXPECT_EQ(2, ShortTries.load());
    EXPECT_TRUE(RetriedAlone.load());
  }
}

// Workers run ahead of the caller, but never by more than twice their number
// and five documents: those loading or loaded plus the one the caller holds.
TEST(FileLoader, KeepsAtMostTwiceTheWorkersAndFiveDocumentsAlive) {
  const std::vector<std::string> Paths(24, "x");
  for (unsigned Workers : {1u, 2u, 3u}) {
    SCOPED_TRACE(Workers);
    std::atomic<int> Started{0};
    FileLoader Loader(
        Paths,
        [&Started](const std::string& Path) {
          ++Started;
          LoadedFile File;
          File.Doc = std::make_unique<pugi::xml_document>();
          File.Doc->append_child(Path.c_str());
          File.Result.Loaded = true;
          return File;
        },
        Workers);
    int MostAlive = 0;
    for (int Done = 0; Done < static_cast<int>(Paths.size()); ++Done) {
      const TakenFile Taken = Loader.Take();
      // Time for the workers to go as far ahead as they may.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      MostAlive = std::max(MostAlive, Started - Done);
    }
    EXPECT_LE(MostAlive, static_cast<int>(2 * Workers + 5));
  }
}

// While the workers are all loading, the caller loads files too instead of
// waiting, and every file is still handed over once. The worker's first load
// lasts until the caller has loaded one (or 30 seconds, so that a caller
// that only waits fails the test instead of hanging).
TEST(FileLoader, CallerLoadsWhileEveryWorkerIsBusy) {
  const std::vector<std::string> Paths(12, "x");
  const std::thread::id Caller = std::this_thread::get_id();
  std::atomic<int> ByCaller{0};
  std::atomic<bool> WorkerLoading{false};
  FileLoader Loader(
      Paths,
      [&](const std::string&) {
        if (std::this_thread::get_id() == Caller) {
          ++ByCaller;
        } else if (!WorkerLoading.exchange(true)) {
          for (int Wait = 0; ByCaller == 0 && Wait < 30000; ++Wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }
        LoadedFile File;
        File.Doc = std::make_unique<pugi::xml_document>();
        File.Result.Loaded = true;
        return File;
      },
      1);
  for (int Wait = 0; !WorkerLoading && Wait < 30000; ++Wait) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::vector<size_t> Indexes;
  for (size_t i = 0; i < Paths.size(); ++i) Indexes.push_back(Loader.Take().Index);
  std::sort(Indexes.begin(), Indexes.end());
  for (size_t i = 0; i < Paths.size(); ++i) EXPECT_EQ(i, Indexes[i]);
  EXPECT_GT(ByCaller.load(), 0);
  EXPECT_LT(ByCaller.load(), static_cast<int>(Paths.size()));
}

// A file that is slow to load holds up only itself: the files after it are
// handed over as they are loaded, each once, and the slow one after them.
// With two workers, one waits on the slow file while the other and the caller
// load the rest; which of those is ready first is theirs to decide, so their
// order among themselves is free.
TEST(FileLoader, HandsOverTheEarliestLoadedWithoutWaitingForASlowFile) {
  const std::vector<std::string> Paths = {"slow", "b", "c", "d"};
  for (unsigned Workers : {0u, 2u}) {
    SCOPED_TRACE(Workers);
    std::atomic<bool> SlowMayEnd{Workers == 0};
    FileLoader Loader(
        Paths,
        [&SlowMayEnd](const std::string& Path) {
          // Bounded, so that a loader that waits for it fails the test instead of hanging.
          for (int Wait = 0; Path == "slow" && !SlowMayEnd && Wait < 30000; ++Wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
          LoadedFile File;
          File.Doc = std::make_unique<pugi::xml_document>();
          File.Result.Loaded = true;
          return File;
        },
        Workers);
    std::vector<size_t> Order;
    for (size_t i = 0; i < Paths.size(); ++i) {
      Order.push_back(Loader.Take().Index);
      if (Order.size() == 3) SlowMayEnd = true;
    }
    if (Workers == 0) {
      EXPECT_EQ((std::vector<size_t>{0, 1, 2, 3}), Order) << "without workers, in order";
    } else {
      EXPECT_EQ(0u, Order.back()) << "the slow file comes after the three fast ones";
      std::sort(Order.begin(), Order.end());
      EXPECT_EQ((std::vector<size_t>{0, 1, 2, 3}), Order) << "each file once";
    }
  }
}

// What the run holds, on the workers and the caller, stays within the budget:
// the documents loading, those loaded and not yet taken, and the one the
// caller works on until it takes the next, each as large as its memory really
// is (four times its file here); a file larger than the budget is alone.
// Every file is still handed over once. Each load lasts a moment so that
// loads overlap, but what is asserted holds whatever the threads' order.
TEST(FileLoader, HoldsWithinTheBudget) {
  constexpr uint64_t Budget = 4000000;
  const ScratchDirectory Directory("loader-budget");
  const std::vector<uint64_t> Sizes = {400, 400, 400, 1500, 100, 700, 300, 300, 1000, 50, 2000, 10};
  std::vector<std::string> Paths;
  std::map<std::string, uint64_t> HoldsOf;
  for (size_t i = 0; i < Sizes.size(); ++i) {
    Paths.push_back((Directory.Path() / ("part" + std::to_string(i) + ".xml")).string());
    std::ofstream(Paths.back()).close();
    std::filesystem::resize_file(Paths.back(), Sizes[i] * 1000);
    HoldsOf[Paths.back()] = Sizes[i] * 4000;
  }
  for (unsigned Workers : {1u, 3u, 8u}) {
    SCOPED_TRACE(Workers);
    std::mutex Mutex;
    uint64_t BytesHeld = 0, MostTogether = 0;
    int FilesHeld = 0;
    bool LargeAlone = true;
    const auto Hold = [&](uint64_t Bytes) {
      const std::lock_guard<std::mutex> Lock(Mutex);
      BytesHeld += Bytes;
      ++FilesHeld;
      if (FilesHeld > 1) MostTogether = std::max(MostTogether, BytesHeld);
      if (FilesHeld > 1 && Bytes > Budget) LargeAlone = false;
    };
    const auto Drop = [&](uint64_t Bytes) {
      const std::lock_guard<std::mutex> Lock(Mutex);
      BytesHeld -= Bytes;
      --FilesHeld;
    };
    FileLoader Loader(
        Paths,
        [&](const std::string& Path) {
          const uint64_t Bytes = HoldsOf.at(Path);
          Hold(Bytes);
          LoadedFile File;
          File.Doc = std::make_unique<pugi::xml_document>();
          File.Doc->append_child("Text").text().set(std::string(Bytes, 'x').c_str());
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
          File.Result.Loaded = true;
          return File;
        },
        Workers, Budget);
    std::vector<size_t> Indexes;
    for (size_t i = 0; i < Paths.size(); ++i) {
      TakenFile Taken = Loader.Take();
      Indexes.push_back(Taken.Index);
      Taken.File = LoadedFile();
      Drop(HoldsOf.at(Paths[Taken.Index]));
    }
    std::sort(Indexes.begin(), Indexes.end());
    for (size_t i = 0; i < Paths.size(); ++i) EXPECT_EQ(i, Indexes[i]);
    EXPECT_LE(MostTogether, Budget);
    EXPECT_TRUE(LargeAlone);
  }
}

}  // namespace
