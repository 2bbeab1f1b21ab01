// common/discover.cpp: a recursive directory walk over POSIX calls, names kept as bytes.
#include "common/discover.h"

#include "common/session.h"
#include "extract/wx_conversion.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/intl.h>
#include <wx/log.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

namespace {

using DirectoryId = std::pair<dev_t, ino_t>;

bool IsPartDescriptionName(const std::string& Name) {
  return Name.size() > 4 && Name.compare(Name.size() - 4, 4, ".xml") == 0;
}

void LogSystemError(const std::string& Path, int Error) {
  wxLogVerbose("%s", WxBytes(Path + ": " + std::strerror(Error)));
}

// One entry of a directory, with its type as the listing gives it (DT_UNKNOWN
// where the file system does not say).
struct Entry {
  std::string Name;
  unsigned char Type;

  bool operator<(const Entry& Other) const { return Name < Other.Name; }
};

// What a directory holds, hidden names left out, in byte order, so that the
// walk does not depend on the order the file system lists them in; and
// whether the directory may be searched, without which no entry can be
// examined.
struct Listing {
  std::vector<Entry> Entries;
  bool Searchable = false;
  bool ShortOfResources = false;  // it could not be opened for want of memory or descriptors
};

bool IsResourceShortage(int Error) { return Error == ENOMEM || Error == EMFILE || Error == ENFILE; }

// The import directory that cannot be listed is an error; a subdirectory, a
// warning. One that cannot be opened for want of memory or descriptors, even
// at a second try, ends the walk with an error: the files in it would be
// missing for no fault of theirs.
Listing ListDirectory(const std::string& Directory, bool IsImportDir) {
  Listing Listed;
  DIR* Handle = opendir(Directory.c_str());
  if (!Handle && IsResourceShortage(errno)) Handle = opendir(Directory.c_str());
  if (!Handle) {
    const int Error = errno;
    Listed.ShortOfResources = IsResourceShortage(Error);
    if (Listed.ShortOfResources) {
      ReleaseMemoryReserve();
      wxLogError(wxGetTranslation("Cannot open directory \"%s\": %s, aborting."), WxBytes(Directory),
                 WxBytes(std::strerror(Error)));
      return Listed;
    }
    if (IsImportDir) {
      wxLogError(wxGetTranslation("Cannot open directory \"%s\"."), WxBytes(Directory));
    } else {
      wxLogWarning(wxGetTranslation("Cannot open directory \"%s\"."), WxBytes(Directory));
    }
    LogSystemError(Directory, Error);
    return Listed;
  }
  while (const dirent* Found = readdir(Handle)) {
    if (Found->d_name[0] != '.') Listed.Entries.push_back({Found->d_name, Found->d_type});
  }
  Listed.Searchable = faccessat(dirfd(Handle), ".", X_OK, AT_EACCESS) == 0;
  closedir(Handle);
  std::sort(Listed.Entries.begin(), Listed.Entries.end());
  return Listed;
}

// A directory being walked: the path its entries are found under, what it
// holds, and the next entry to take.
struct Walked {
  std::string Prefix;
  Listing Listed;
  size_t Next = 0;
};

// What an entry of a directory is to the walk.
enum class Found { Nothing, PartFile, NewDirectory };

// What the entry Listed at Path is. An entry listed as a regular file is one,
// as examining it would say; any other is examined. A directory is new when
// the walk has not reached it by another path.
Found Examine(const Entry& Listed, bool Searchable, const std::string& Path, std::set<DirectoryId>& Entered) {
  // A path too long for the system fails to be examined, as it would fail to open.
  if (Searchable && Listed.Type == DT_REG && Path.size() < PATH_MAX) {
    return IsPartDescriptionName(Listed.Name) ? Found::PartFile : Found::Nothing;
  }
  struct stat Status;
  if (stat(Path.c_str(), &Status) != 0) {
    wxLogWarning(wxGetTranslation("Cannot examine \"%s\": %s, skipping."), WxBytes(Path),
                 WxBytes(std::strerror(errno)));
    return Found::Nothing;
  }
  if (S_ISDIR(Status.st_mode)) {
    return Entered.insert({Status.st_dev, Status.st_ino}).second ? Found::NewDirectory : Found::Nothing;
  }
  return S_ISREG(Status.st_mode) && IsPartDescriptionName(Listed.Name) ? Found::PartFile : Found::Nothing;
}

// Lists ImportDir and, depth first in byte order, every directory below it;
// each path found is the prefix of its directory, a separator and the name.
// A directory reached by several paths is walked under the first of them.
// The directories being walked are held on a stack of their own, so that no
// depth of nesting can run the call stack out.
bool Walk(const std::string& ImportDir, const std::string& Prefix, std::set<DirectoryId>& Entered,
          std::vector<std::string>& Files) {
  std::vector<Walked> Stack;
  Stack.push_back({Prefix, ListDirectory(ImportDir, true)});
  while (!Stack.empty()) {
    if (Stack.back().Listed.ShortOfResources) return false;
    Walked& Top = Stack.back();
    if (Top.Next == Top.Listed.Entries.size()) {
      Stack.pop_back();
      continue;
    }
    const Entry& Listed = Top.Listed.Entries[Top.Next++];
    std::string Path = Top.Prefix + "/" + Listed.Name;
    switch (Examine(Listed, Top.Listed.Searchable, Path, Entered)) {
      case Found::PartFile:
        Files.push_back(std::move(Path));
        break;
      case Found::NewDirectory:
        Stack.push_back({Path, ListDirectory(Path, false)});
        break;
      case Found::Nothing:
        break;
    }
  }
  return true;
}

}  // namespace

bool FindPartDescriptionFiles(const std::string& ImportDir, std::vector<std::string>& Files) {
  Files.clear();
  std::set<DirectoryId> Entered;
  struct stat Status;
  if (stat(ImportDir.c_str(), &Status) == 0) Entered.insert({Status.st_dev, Status.st_ino});
  std::string Prefix = ImportDir;
  while (!Prefix.empty() && Prefix.back() == '/') Prefix.pop_back();
  if (!Walk(ImportDir, Prefix, Entered, Files)) return false;
  std::sort(Files.begin(), Files.end());
  return true;
}
