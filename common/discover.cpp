// common/discover.cpp: a recursive directory walk over the platform's listing, names kept as bytes.
#include "common/discover.h"

#include "common/retry.h"
#include "extract/logging.h"
#include "extract/wx_conversion.h"
#include "platform/directory.h"
#include "platform/file.h"
#include "xml/memory.h"

#include <wx/intl.h>
#include <wx/log.h>

#include <algorithm>
#include <set>
#include <utility>

namespace {

void LogSystemError(const std::string& Path, const platform::SystemError& Error) {
  LogVerbose("%s: %s", Path, Error.Text());
}

// What a directory holds, hidden names left out, in byte order, so that the
// walk does not depend on the order the file system lists them in.
struct Listing {
  std::vector<platform::DirectoryEntry> Entries;
  bool ShortOfResources = false;  // it could not be opened for want of memory or descriptors
};

struct ListAttempt {
  bool Listed = false;
  platform::SystemError Error;
  std::vector<platform::DirectoryEntry> Entries;
};

// The import directory that cannot be listed is an error; a subdirectory, a
// warning. One that cannot be opened for want of memory or descriptors, even
// once what can be freed is freed, ends the walk with an error: the files in
// it would be missing for no fault of theirs.
Listing ListDirectory(const std::string& Directory, bool IsImportDir) {
  const auto List = [&Directory] {
    ListAttempt Tried;
    Tried.Listed = platform::ListDirectory(Directory, Tried.Entries, Tried.Error);
    return Tried;
  };
  const ListAttempt Attempt =
      RetryWhenShort(List(), List, [](const ListAttempt& Tried) { return !Tried.Listed && Tried.Error.IsShortage(); },
                     {ReleaseFreeMemory});
  Listing Listed;
  if (!Attempt.Listed) {
    Listed.ShortOfResources = Attempt.Error.IsShortage();
    if (Listed.ShortOfResources) {
      LogError("Cannot open directory \"%s\": %s, aborting.", Directory, Attempt.Error.Text());
      return Listed;
    }
    if (IsImportDir) {
      LogError("Cannot open directory \"%s\".", Directory);
    } else {
      LogWarning("Cannot open directory \"%s\".", Directory);
    }
    LogSystemError(Directory, Attempt.Error);
    return Listed;
  }
  Listed.Entries = Attempt.Entries;
  std::sort(Listed.Entries.begin(), Listed.Entries.end(),
            [](const platform::DirectoryEntry& A, const platform::DirectoryEntry& B) { return A.Name < B.Name; });
  return Listed;
}

// A directory being walked: the path its entries are found under, what it
// holds, and the next entry to take.
struct Walked {
  std::string Prefix;
  Listing Listed;
  size_t Next = 0;
};

// What an entry of a directory is to the walk; Shortage when it could not be
// examined for want of memory or descriptors, which ends the walk.
enum class Found { Nothing, PartFile, NewDirectory, Shortage };

struct StatusAttempt {
  bool Known = false;
  platform::FileStatus Status;
  platform::SystemError Error;
};

// What the entry Listed at Path is. An entry listed as a regular file is one,
// as examining it would say; any other is examined, tried again when it runs
// short (examining opens the file on some systems). A directory is new when
// the walk has not reached it by another path.
Found Examine(const platform::DirectoryEntry& Listed, const std::string& Path, const std::string& Extension,
              std::set<platform::FileIdentity>& Entered) {
  // A path too long for the system fails to be examined, as it would fail to open.
  if (Listed.ListedRegular && !platform::IsPathTooLong(Path)) {
    return platform::HasExtension(Listed.Name, Extension) ? Found::PartFile : Found::Nothing;
  }
  const auto Examined = [&Path] {
    StatusAttempt Tried;
    Tried.Known = platform::StatusOf(Path, Tried.Status, Tried.Error);
    return Tried;
  };
  const StatusAttempt Attempt = RetryWhenShort(
      Examined(), Examined, [](const StatusAttempt& Tried) { return !Tried.Known && Tried.Error.IsShortage(); },
      {ReleaseFreeMemory});
  if (!Attempt.Known && Attempt.Error.IsShortage()) {
    LogError("Cannot examine \"%s\": %s, aborting.", Path, Attempt.Error.Text());
    return Found::Shortage;
  }
  if (!Attempt.Known) {
    LogWarning("Cannot examine \"%s\": %s, skipping.", Path, Attempt.Error.Text());
    return Found::Nothing;
  }
  const platform::FileStatus& Status = Attempt.Status;
  if (Status.Kind == platform::FileKind::Directory) {
    return Entered.insert(Status.Identity).second ? Found::NewDirectory : Found::Nothing;
  }
  return Status.Kind == platform::FileKind::Regular && platform::HasExtension(Listed.Name, Extension) ? Found::PartFile
                                                                                                      : Found::Nothing;
}

// Lists ImportDir and, depth first in byte order, every directory below it;
// each path found is the prefix of its directory, a separator and the name.
// A directory reached by several paths is walked under the first of them.
// The directories being walked are held on a stack of their own, so that no
// depth of nesting can run the call stack out.
bool Walk(const std::string& ImportDir, const std::string& Prefix, const std::string& Extension,
          std::set<platform::FileIdentity>& Entered, std::vector<std::string>& Files) {
  std::vector<Walked> Stack;
  Stack.push_back({Prefix, ListDirectory(ImportDir, true)});
  while (!Stack.empty()) {
    if (Stack.back().Listed.ShortOfResources) return false;
    Walked& Top = Stack.back();
    if (Top.Next == Top.Listed.Entries.size()) {
      Stack.pop_back();
      continue;
    }
    const platform::DirectoryEntry& Listed = Top.Listed.Entries[Top.Next++];
    std::string Path = platform::JoinPath(Top.Prefix, Listed.Name);
    switch (Examine(Listed, Path, Extension, Entered)) {
      case Found::PartFile:
        Files.push_back(std::move(Path));
        break;
      case Found::NewDirectory:
        Stack.push_back({Path, ListDirectory(Path, false)});
        break;
      case Found::Nothing:
        break;
      case Found::Shortage:
        return false;
    }
  }
  return true;
}

}  // namespace

bool FindFiles(const std::string& Directory, const std::string& Extension, std::vector<std::string>& Files) {
  Files.clear();
  std::set<platform::FileIdentity> Entered;
  platform::FileStatus Status;
  platform::SystemError Ignored;
  if (platform::StatusOf(Directory, Status, Ignored)) Entered.insert(Status.Identity);
  if (!Walk(Directory, platform::WithoutTrailingSeparators(Directory), Extension, Entered, Files)) return false;
  std::sort(Files.begin(), Files.end());
  return true;
}

bool FindPartDescriptionFiles(const std::string& ImportDir, std::vector<std::string>& Files) {
  return FindFiles(ImportDir, ".xml", Files);
}
