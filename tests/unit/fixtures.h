// tests/unit/fixtures.h: the part description files the end-to-end cases and the example hold.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

/// Every "*.xml" file under a PartDescriptionFiles directory of the end-to-end
/// cases and the example, sorted. Only those two folders of the source tree
/// are searched, so a build directory inside it is never taken for fixtures,
/// whatever the path around it.
inline std::vector<std::string> FixturePartFiles() {
  namespace fs = std::filesystem;
  std::vector<std::string> Files;
  for (const char* Folder : {"tests/e2e", "examples"}) {
    const fs::path Root = fs::path(SOURCE_DIR) / Folder;
    for (const auto& Entry : fs::recursive_directory_iterator(Root)) {
      const std::string Relative = "/" + fs::relative(Entry.path(), Root).string();
      if (Entry.is_regular_file() && Entry.path().extension() == ".xml" &&
          Relative.find("/PartDescriptionFiles/") != std::string::npos) {
        Files.push_back(Entry.path().string());
      }
    }
  }
  std::sort(Files.begin(), Files.end());
  return Files;
}
