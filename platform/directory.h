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

/// The path of Name in Directory, joined as the system writes paths: with
/// "/" here, "\" on Windows.
std::string JoinPath(const std::string& Directory, const std::string& Name);

/// The last name in Path, after its last separator.
std::string FileNameOf(const std::string& Path);

/// Path without the separators it ends in ("/" here; "/" and "\" on Windows).
std::string WithoutTrailingSeparators(std::string Path);

/// Whether Name ends in Extension (".xml") as the system matches names: byte
/// for byte here, in any case of ASCII letters on Windows.
bool HasExtension(const std::string& Name, const std::string& Extension);

/// Makes the directory Path and those above it that are missing, as
/// "mkdir -p" does (the umask, or the parent's default access list, applies).
/// True when Path is a directory afterwards; false, with Error, when it
/// cannot be made or something other than a directory has its name.
bool MakeDirectories(const std::string& Path, SystemError& Error);

/// Whether Path is longer than the system takes for a path to open.
bool IsPathTooLong(const std::string& Path);

}  // namespace platform
