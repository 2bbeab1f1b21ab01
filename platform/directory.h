// platform/directory.h: the entries of a directory, as the system lists them.
#pragma once

#include "platform/error.h"

#include <string>
#include <vector>

namespace platform {

struct DirectoryEntry {
  std::string Name;
  /// The listing says it is a regular file, and the directory may be searched
  /// so that it can be opened; any other entry must be examined (StatusOf).
  bool ListedRegular = false;
};

/// The entries of the directory Path that the platform does not hide (here:
/// every name but those starting with "."), in the order the system lists
/// them. False, with Error, when it cannot be opened.
bool ListDirectory(const std::string& Path, std::vector<DirectoryEntry>& Entries, SystemError& Error);

/// Whether Path is longer than the system takes for a path to open.
bool IsPathTooLong(const std::string& Path);

}  // namespace platform
