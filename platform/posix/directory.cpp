// platform/posix/directory.cpp: opendir and readdir; names starting with "." are hidden.
#include "platform/directory.h"
#include "platform/posix/calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace platform {

// Entries is replaced only on success; when the directory cannot be opened it keeps what it held.
bool ListDirectory(const std::string& Path, std::vector<DirectoryEntry>& Entries, SystemError& Error) {
  DIR* const Handle = calls::OpenDirectory(Path.c_str());
  if (!Handle) {
    Error = LastSystemError();
    return false;
  }
  std::vector<DirectoryEntry> Found;
  while (const dirent* Entry = readdir(Handle)) {
    // Links, and entries whose type the file system does not report (DT_UNKNOWN), get false here,
    // so false does not prove that an entry is not a regular file.
    if (Entry->d_name[0] != '.') Found.push_back({Entry->d_name, Entry->d_type == DT_REG});
  }
  // Must come before closedir, which ends the descriptor dirfd gives. Without search permission
  // names can be listed but not reached, so no entry keeps its regular mark.
  const bool Searchable = faccessat(dirfd(Handle), ".", X_OK, AT_EACCESS) == 0;
  closedir(Handle);
  if (!Searchable) {
    for (DirectoryEntry& Entry : Found) Entry.ListedRegular = false;
  }
  Entries = std::move(Found);
  return true;
}

std::string JoinPath(const std::string& Directory, const std::string& Name) { return Directory + "/" + Name; }

// "a/b" gives "b", a path without a slash comes back whole, and "a/" gives an empty name.
std::string FileNameOf(const std::string& Path) {
  const size_t Slash = Path.rfind('/');
  return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

// "dir//" gives "dir", and "/" alone becomes empty.
std::string WithoutTrailingSeparators(std::string Path) {
  while (!Path.empty() && Path.back() == '/') Path.pop_back();
  return Path;
}

// The name must be longer than the extension: ".txt" does not have the extension ".txt", "a.txt"
// does.
bool HasExtension(const std::string& Name, const std::string& Extension) {
  return Name.size() > Extension.size() &&
         Name.compare(Name.size() - Extension.size(), Extension.size(), Extension) == 0;
}

bool MakeDirectories(const std::string& Path, SystemError& Error) {
  // The search starts at 1 to pass over a leading slash: "/a/b" makes "/a", then "/a/b", where End
  // is npos and substr takes the whole path.
  for (size_t End = Path.find('/', 1);; End = Path.find('/', End + 1)) {
    const std::string Step = Path.substr(0, End);
    struct stat Status;
    // A step that exists already is accepted whatever its kind; a dangling link fails here, with
    // stat's error.
    if (mkdir(Step.c_str(), 0777) != 0 && (errno != EEXIST || stat(Step.c_str(), &Status) != 0)) {
      Error = LastSystemError();
      return false;
    }
    if (End == std::string::npos) break;
  }
  struct stat Status;
  // Catches a last step that exists but is no directory, which the loop let through.
  if (stat(Path.c_str(), &Status) == 0 && S_ISDIR(Status.st_mode)) return true;
  Error = {ENOTDIR};
  return false;
}

// PATH_MAX counts the terminating null, so a path of exactly that length is already too long.
bool IsPathTooLong(const std::string& Path) { return Path.size() >= PATH_MAX; }

}  // namespace platform
