// platform/windows/names.cpp: UTF-8 names to UTF-16 and back, and paths as Windows writes them.
#include "platform/directory.h"
#include "platform/windows/calls.h"

namespace platform {

// Converts names between UTF-8 and UTF-16, and takes paths apart as UTF-8 bytes. Both conversions
// call the system twice, first for the length and then to fill a string of that length. Searching
// bytes for separators and ASCII letters works because no byte of a multibyte UTF-8 character is
// below 0x80.
std::wstring Wide(const std::string& Path) {
  if (Path.empty()) return {};
  const int Size = MultiByteToWideChar(CP_UTF8, 0, Path.data(), static_cast<int>(Path.size()), nullptr, 0);
  std::wstring Converted(static_cast<size_t>(Size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, Path.data(), static_cast<int>(Path.size()), &Converted[0], Size);
  return Converted;
}

// A length of -1 makes the count include the terminator: "ab" gives 3, cut back to 2 at the end. A
// count of 1 is an empty name, and 0 a failed conversion; both return an empty string.
std::string Narrow(const wchar_t* Name) {
  const int Size = WideCharToMultiByte(CP_UTF8, 0, Name, -1, nullptr, 0, nullptr, nullptr);
  if (Size <= 1) return {};
  std::string Converted(static_cast<size_t>(Size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, Name, -1, &Converted[0], Size, nullptr, nullptr);
  Converted.resize(static_cast<size_t>(Size - 1));
  return Converted;
}

namespace {

bool IsSeparator(char Byte) { return Byte == '\\' || Byte == '/'; }

char AsciiLower(char Byte) { return Byte >= 'A' && Byte <= 'Z' ? static_cast<char>(Byte - 'A' + 'a') : Byte; }

}  // namespace

std::string JoinPath(const std::string& Directory, const std::string& Name) { return Directory + "\\" + Name; }

std::string FileNameOf(const std::string& Path) {
  const size_t Separator = Path.find_last_of("\\/");
  return Separator == std::string::npos ? Path : Path.substr(Separator + 1);
}

// A path of separators alone comes back empty.
std::string WithoutTrailingSeparators(std::string Path) {
  while (!Path.empty() && IsSeparator(Path.back())) Path.pop_back();
  return Path;
}

bool HasExtension(const std::string& Name, const std::string& Extension) {
  // Something must stand before the extension: ".txt" alone does not have the extension ".txt",
  // while "a.TXT" does, compared from index 1.
  if (Name.size() <= Extension.size()) return false;
  const size_t Start = Name.size() - Extension.size();
  for (size_t i = 0; i < Extension.size(); ++i) {
    if (AsciiLower(Name[Start + i]) != AsciiLower(Extension[i])) return false;
  }
  return true;
}

// The manifest makes the programs aware of long paths: a path is too long
// only past what any Windows call takes.
bool IsPathTooLong(const std::string& Path) { return Wide(Path).size() >= 32767; }

}  // namespace platform
