// bench/part_files.h: the files a floor program loads, found as the tool finds them.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

inline std::vector<std::string> PartFiles(const std::string& Directory, const std::string& Extension = ".xml") {
  std::vector<std::string> Files;
  for (const auto& Entry : std::filesystem::recursive_directory_iterator(Directory)) {
    if (Entry.is_regular_file() && Entry.path().extension() == Extension) Files.push_back(Entry.path().string());
  }
  std::sort(Files.begin(), Files.end());
  return Files;
}
