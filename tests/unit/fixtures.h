// tests/unit/fixtures.h: the part description files the end-to-end cases and the example hold.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

/// Every "*.xml" file under a PartDescriptionFiles directory of the source tree, sorted.
inline std::vector<std::string> FixturePartFiles() {
  std::vector<std::string> Files;
  for (const auto& Entry : std::filesystem::recursive_directory_iterator(SOURCE_DIR)) {
    const std::string Path = Entry.path().string();
    if (Entry.is_regular_file() && Entry.path().extension() == ".xml" &&
        Path.find("/PartDescriptionFiles/") != std::string::npos && Path.find("/build") == std::string::npos) {
      Files.push_back(Path);
    }
  }
  std::sort(Files.begin(), Files.end());
  return Files;
}
