// platform/windows/directory.cpp: FindFirstFileExW and FindNextFileW; the hidden attribute hides.
#include "platform/directory.h"
#include "platform/windows/calls.h"

namespace platform {

bool ListDirectory(const std::string& Path, std::vector<DirectoryEntry>& Entries, SystemError& Error) {
  WIN32_FIND_DATAW Found;
  const HANDLE Search = calls::FindFirst(Wide(Path) + L"\\*", Found);
  if (Search == INVALID_HANDLE_VALUE) {
    Error = LastSystemError();
    return false;
  }
  // Entries collect here and reach the caller only after the listing has ended cleanly, so a
  // failure midway leaves Entries untouched.
  std::vector<DirectoryEntry> Listed;
  do {
    const std::wstring Name = Found.cFileName;
    // In a do-while, continue jumps to the condition, so a skipped entry still advances the
    // search.
    if (Name == L"." || Name == L".." || (Found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN)) continue;
    // A link or junction is examined, so that where it leads is known.
    const bool Regular =
        !(Found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
    Listed.push_back({Narrow(Found.cFileName), Regular});
  } while (FindNextFileW(Search, &Found));
  // Read before FindClose, which may set the last error itself; FindNextFileW returns false both
  // at the end and on failure, and only this code tells them apart.
  const DWORD Ended = GetLastError();
  FindClose(Search);
  if (Ended != ERROR_NO_MORE_FILES) {
    Error = {static_cast<int>(Ended)};
    return false;
  }
  Entries = std::move(Listed);
  return true;
}

bool MakeDirectories(const std::string& Path, SystemError& Error) {
  // A drive's root ("C:\") and the current drive's ("\") are there already.
  for (size_t End = Path.find_first_of("\\/", 1);; End = Path.find_first_of("\\/", End + 1)) {
    // "C:\a\b" gives "C:", which is skipped, then "C:\a", then the whole path, since substr with
    // npos takes everything.
    const std::string Step = Path.substr(0, End);
    const bool IsRoot = Step.size() == 2 && Step[1] == ':';
    if (!IsRoot && !CreateDirectoryW(Wide(Step).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      Error = LastSystemError();
      return false;
    }
    if (End == std::string::npos) break;
  }
  // ERROR_ALREADY_EXISTS also comes back when a plain file has the name, so the loop alone does
  // not prove that Path is a directory.
  const DWORD Attributes = GetFileAttributesW(Wide(Path).c_str());
  if (Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
  Error = Attributes == INVALID_FILE_ATTRIBUTES ? LastSystemError() : SystemError{ERROR_DIRECTORY};
  return false;
}

}  // namespace platform
