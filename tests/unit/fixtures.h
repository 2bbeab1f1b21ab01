// tests/unit/fixtures.h: the part description files the end-to-end cases and the example hold,
// and directories for a test's own files.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

/// Every "*.xml" file under a PartDescriptionFiles directory of the end-to-end
/// cases and the example, as UTF-8 bytes, sorted. Only those two folders of the source tree
/// are searched, so a build directory inside it is never taken for fixtures,
/// whatever the path around it.
inline std::vector<std::string> FixturePartFiles() {
  namespace fs = std::filesystem;
  std::vector<std::string> Files;
  for (const char* Folder : {"tests/e2e", "examples"}) {
    const fs::path Root = fs::path(SOURCE_DIR) / Folder;
    for (const auto& Entry : fs::recursive_directory_iterator(Root)) {
      const std::string Relative = "/" + fs::relative(Entry.path(), Root).generic_string();
      // A name that is no UTF-8 cannot be held on Windows, where Wine lists it
      // with U+FFFD in its place and it cannot be opened: it is left out there.
      const bool Unreadable = Relative.find("\xEF\xBF\xBD") != std::string::npos;
      if (Entry.is_regular_file() && Entry.path().extension() == ".xml" && !Unreadable &&
          Relative.find("/PartDescriptionFiles/") != std::string::npos) {
        Files.push_back(Entry.path().u8string());
      }
    }
  }
  std::sort(Files.begin(), Files.end());
  return Files;
}

/// A new empty directory under the test's temporary directory, of a name no
/// other test or process holds, removed with everything in it when the value
/// goes, whether the test passed or not.
class ScratchDirectory {
 public:
  explicit ScratchDirectory(const std::string& Name) {
    std::random_device Random;
    do {
      Path_ = std::filesystem::path(testing::TempDir()) / (Name + "-" + std::to_string(Random()));
    } while (!std::filesystem::create_directory(Path_));
  }
  ~ScratchDirectory() {
    std::error_code Ignored;
    std::filesystem::remove_all(Path_, Ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& Path() const { return Path_; }

 private:
  std::filesystem::path Path_;
};
