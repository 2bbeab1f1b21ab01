// common/discover.cpp: a recursive directory walk over POSIX calls, names kept as bytes.
#include "common/discover.h"

#include "extract/bytes.h"

#include <dirent.h>
#include <sys/stat.h>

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

// The names Directory holds, hidden ones left out, in byte order, so that the
// walk does not depend on the order the file system lists them in. The
// import directory that cannot be listed is an error; a subdirectory, a warning.
std::vector<std::string> ListNames(const std::string& Directory, bool IsImportDir) {
  std::vector<std::string> Names;
  DIR* Listing = opendir(Directory.c_str());
  if (!Listing) {
    const int Error = errno;
    if (IsImportDir) {
      wxLogError(wxGetTranslation("Cannot open directory \"%s\"."), WxBytes(Directory));
    } else {
      wxLogWarning(wxGetTranslation("Cannot open directory \"%s\"."), WxBytes(Directory));
    }
    LogSystemError(Directory, Error);
    return Names;
  }
  while (const dirent* Entry = readdir(Listing)) {
    if (Entry->d_name[0] != '.') Names.emplace_back(Entry->d_name);
  }
  closedir(Listing);
  std::sort(Names.begin(), Names.end());
  return Names;
}

// Lists Directory; each path found is Prefix, a separator and the name. A
// directory reached by several paths is walked under the first of them.
void Walk(const std::string& Directory, const std::string& Prefix, bool IsImportDir,
          std::set<DirectoryId>& Entered, std::vector<std::string>& Files) {
  for (const std::string& Name : ListNames(Directory, IsImportDir)) {
    const std::string Path = Prefix + "/" + Name;
    struct stat Status;
    if (stat(Path.c_str(), &Status) != 0) {
      wxLogWarning(wxGetTranslation("Cannot examine \"%s\": %s, skipping."), WxBytes(Path),
                   WxBytes(std::strerror(errno)));
      continue;
    }
    if (S_ISDIR(Status.st_mode)) {
      if (Entered.insert({Status.st_dev, Status.st_ino}).second) Walk(Path, Path, false, Entered, Files);
    } else if (S_ISREG(Status.st_mode) && IsPartDescriptionName(Name)) {
      Files.push_back(Path);
    }
  }
}

}  // namespace

std::vector<std::string> FindPartDescriptionFiles(const std::string& ImportDir) {
  std::vector<std::string> Files;
  std::set<DirectoryId> Entered;
  struct stat Status;
  if (stat(ImportDir.c_str(), &Status) == 0) Entered.insert({Status.st_dev, Status.st_ino});
  std::string Prefix = ImportDir;
  while (!Prefix.empty() && Prefix.back() == '/') Prefix.pop_back();
  Walk(ImportDir, Prefix, true, Entered, Files);
  std::sort(Files.begin(), Files.end());
  return Files;
}
