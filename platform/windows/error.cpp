// platform/windows/error.cpp: GetLastError and its text. The errors the programs name most
// often read as they do on every system, so that a message is the same words everywhere.
#include "platform/error.h"
#include "platform/windows/calls.h"

namespace platform {

namespace {

// The code IsDirectoryError gives: ERROR_DIRECTORY_NOT_SUPPORTED, which the
// headers here do not name.
constexpr DWORD DirectoryNotSupported = 336;

struct KnownText {
  DWORD Code;
  const char* Text;
};

const KnownText KnownTexts[] = {
    {ERROR_FILE_NOT_FOUND, "No such file or directory"},
    {ERROR_PATH_NOT_FOUND, "No such file or directory"},
    {ERROR_INVALID_NAME, "No such file or directory"},
    {ERROR_ACCESS_DENIED, "Permission denied"},
    {ERROR_SHARING_VIOLATION, "Permission denied"},
    {ERROR_FILE_EXISTS, "File exists"},
    {ERROR_ALREADY_EXISTS, "File exists"},
    {ERROR_DISK_FULL, "No space left on device"},
    {ERROR_HANDLE_DISK_FULL, "No space left on device"},
    {ERROR_TOO_MANY_OPEN_FILES, "Too many open files"},
    {ERROR_NOT_ENOUGH_MEMORY, "Cannot allocate memory"},
    {ERROR_OUTOFMEMORY, "Cannot allocate memory"},
    {ERROR_WRITE_FAULT, "Input/output error"},
    {ERROR_READ_FAULT, "Input/output error"},
    {DirectoryNotSupported, "Is a directory"},
    {ERROR_DIRECTORY, "Not a directory"},
    {ERROR_FILENAME_EXCED_RANGE, "File name too long"},
    {ERROR_BROKEN_PIPE, "Broken pipe"},
    {ERROR_NO_DATA, "Broken pipe"},
};

}  // namespace

std::string SystemError::Text() const {
  for (const KnownText& Known : KnownTexts) {
    if (Known.Code == static_cast<DWORD>(Code)) return Known.Text;
  }
  wchar_t* Message = nullptr;
  const DWORD Length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, static_cast<DWORD>(Code), MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT),
                     reinterpret_cast<wchar_t*>(&Message), 0, nullptr);
  std::string Text = Length ? Narrow(Message) : "Windows error " + std::to_string(static_cast<DWORD>(Code));
  if (Message) LocalFree(Message);
  // The system's text ends its sentence and its line; the programs' lines do that themselves.
  while (!Text.empty() && (Text.back() == '\n' || Text.back() == '\r' || Text.back() == '.')) Text.pop_back();
  return Text;
}

bool SystemError::IsShortage() const {
  switch (static_cast<DWORD>(Code)) {
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_NO_SYSTEM_RESOURCES:
    case ERROR_NOT_ENOUGH_QUOTA:
    case ERROR_WORKING_SET_QUOTA:
      return true;
    default:
      return false;
  }
}

SystemError LastSystemError() { return {static_cast<int>(GetLastError())}; }

SystemError WriteFailedError() { return {ERROR_WRITE_FAULT}; }
SystemError NoSuchFileError() { return {ERROR_FILE_NOT_FOUND}; }
SystemError IsDirectoryError() { return {static_cast<int>(DirectoryNotSupported)}; }
SystemError NameTakenError() { return {ERROR_FILE_EXISTS}; }
SystemError OutOfMemoryError() { return {ERROR_NOT_ENOUGH_MEMORY}; }
SystemError TooManyFilesError() { return {ERROR_TOO_MANY_OPEN_FILES}; }

}  // namespace platform
