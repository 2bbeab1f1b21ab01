// platform/windows/calls.h: the Win32 calls the layer makes that a test can make fail
// (platform/fault.h), each failing as the system would, and the UTF-8 and UTF-16 forms of names.
#pragma once

#include "platform/fault.h"

#include <windows.h>

#include <string>

namespace platform {

/// Path as Windows takes it: UTF-16, from the UTF-8 bytes the programs hold.
std::wstring Wide(const std::string& Path);
/// A name Windows gave, as UTF-8 bytes.
std::string Narrow(const wchar_t* Name);

namespace calls {

inline bool Failed(CallKind Kind, DWORD Error) {
  if (!CallFails(Kind)) return false;
  SetLastError(Error);
  return true;
}

inline HANDLE CreateFile(const std::wstring& Path, DWORD Access, DWORD Share, DWORD Disposition, DWORD Flags) {
  if (Failed(CallKind::Open, ERROR_TOO_MANY_OPEN_FILES)) return INVALID_HANDLE_VALUE;
  return CreateFileW(Path.c_str(), Access, Share, nullptr, Disposition, Flags, nullptr);
}
inline HANDLE FindFirst(const std::wstring& Pattern, WIN32_FIND_DATAW& Found) {
  if (Failed(CallKind::Open, ERROR_TOO_MANY_OPEN_FILES)) return INVALID_HANDLE_VALUE;
  return FindFirstFileExW(Pattern.c_str(), FindExInfoBasic, &Found, FindExSearchNameMatch, nullptr,
                          FIND_FIRST_EX_LARGE_FETCH);
}
inline BOOL Write(HANDLE File, const void* Bytes, DWORD Size, DWORD& Written) {
  if (Failed(CallKind::Write, ERROR_DISK_FULL)) return FALSE;
  return WriteFile(File, Bytes, Size, &Written, nullptr);
}
inline BOOL SetInformation(HANDLE File, FILE_INFO_BY_HANDLE_CLASS Class, void* Information, DWORD Size) {
  if (Failed(CallKind::File, ERROR_WRITE_FAULT)) return FALSE;
  return SetFileInformationByHandle(File, Class, Information, Size);
}
inline BOOL Flush(HANDLE File) { return Failed(CallKind::File, ERROR_WRITE_FAULT) ? FALSE : FlushFileBuffers(File); }
inline BOOL Move(const std::wstring& From, const std::wstring& To) {
  if (Failed(CallKind::File, ERROR_WRITE_FAULT)) return FALSE;
  return MoveFileExW(From.c_str(), To.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}
inline BOOL Replace(const std::wstring& Target, const std::wstring& With) {
  if (Failed(CallKind::File, ERROR_WRITE_FAULT)) return FALSE;
  return ReplaceFileW(Target.c_str(), With.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
}
// A close that reports failure has still closed the handle, as the system does.
inline BOOL Close(HANDLE File) {
  const BOOL Closed = CloseHandle(File);
  return Failed(CallKind::File, ERROR_WRITE_FAULT) ? FALSE : Closed;
}
inline void* MapMemory(size_t Size, void* At = nullptr) {
  if (Failed(CallKind::Map, ERROR_NOT_ENOUGH_MEMORY)) return nullptr;
  return VirtualAlloc(At, Size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

}  // namespace calls
}  // namespace platform
