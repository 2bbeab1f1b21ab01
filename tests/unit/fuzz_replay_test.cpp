// tests/unit/fuzz_replay_test.cpp: the fuzz checks on the seed inputs and on every input that
// once made a check fail, so that a fixed fault stays fixed.
#include "tests/fuzz/checks.h"

#include <gtest/gtest.h>
#include <wx/log.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using Check = void (*)(const uint8_t*, size_t);

void Replay(const std::string& Target, Check Run) {
  const bool WasLogging = wxLog::EnableLogging(false);
  size_t Inputs = 0;
  for (const char* Kind : {"corpus", "regressions"}) {
    const std::filesystem::path Dir = std::filesystem::path(SOURCE_DIR) / "tests/fuzz" / Kind / Target;
    for (const auto& Entry : std::filesystem::directory_iterator(Dir)) {
      if (Entry.path().filename().string()[0] == '.') continue;
      SCOPED_TRACE(Entry.path().string());
      std::ifstream In(Entry.path(), std::ios::binary);
      std::ostringstream Bytes;
      Bytes << In.rdbuf();
      const std::string Input = Bytes.str();
      testing::internal::CaptureStdout();
      Run(reinterpret_cast<const uint8_t*>(Input.data()), Input.size());
      testing::internal::GetCapturedStdout();
      ++Inputs;
    }
  }
  wxLog::EnableLogging(WasLogging);
  EXPECT_GT(Inputs, 0u);
}

TEST(FuzzInputs, Load) { Replay("load", CheckLoad); }
TEST(FuzzInputs, XPath) { Replay("xpath", CheckXPath); }
TEST(FuzzInputs, Device) { Replay("device", CheckDevice); }

}  // namespace
