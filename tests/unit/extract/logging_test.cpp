// tests/unit/extract/logging_test.cpp: lines held for later, on the thread that logged them.
#include "extract/logging.h"
#include "tests/unit/log_capture.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

namespace {

// A loader thread holds its own lines while the main thread goes on logging:
// neither takes the other's, and the held ones come out in order when replayed.
TEST(DeferredLog, HoldsOnlyTheLinesOfTheThreadThatMadeIt) {
  LogCapture Capture;
  std::promise<void> Holding, MainLogged;
  std::promise<std::vector<DeferredLog::Line>> Held;
  std::thread Loader([&] {
    DeferredLog Log;
    Holding.set_value();
    MainLogged.get_future().wait();
    LogMessage("from the loader");
    LogWarning("and a warning");
    Held.set_value(Log.TakeLines());
  });
  Holding.get_future().wait();
  LogMessage("from the main thread");
  MainLogged.set_value();
  const std::vector<DeferredLog::Line> Lines = Held.get_future().get();
  Loader.join();
  EXPECT_EQ("from the main thread\n", Capture.Text());
  DeferredLog::Replay(Lines);
  EXPECT_EQ("from the main thread\nfrom the loader\nWarning: and a warning\n", Capture.Text());
  // The loader's target went with it: what the main thread logs now is written at once.
  LogMessage("after");
  EXPECT_EQ("from the main thread\nfrom the loader\nWarning: and a warning\nafter\n", Capture.Text());
}

}  // namespace
