// extract/wx_conversion.h: strings of bytes at the wxWidgets boundary, converted without loss.
#pragma once

#include <wx/string.h>

#include <string>

// The conversion is done here, character by character, rather than by
// wxWidgets' converters (From8BitData, To8BitData), which give a string of the
// right length and unset characters when memory runs out; here it throws
// std::bad_alloc.

/// A wxWidgets string holding one character per byte (U+0000 to U+00FF), so
/// that any byte reaches a log line or the command-line parser unchanged.
inline wxString WxBytes(const std::string& Bytes) {
  std::wstring Characters(Bytes.size(), L'\0');
  for (size_t i = 0; i < Bytes.size(); ++i) Characters[i] = static_cast<unsigned char>(Bytes[i]);
  return wxString(Characters);
}

/// The bytes of a string made by WxBytes, or read from the command line that way.
inline std::string StdBytes(const wxString& Text) {
  std::string Bytes(Text.length(), '\0');
  size_t i = 0;
  for (const wxUniChar Character : Text) Bytes[i++] = static_cast<char>(Character.GetValue());
  return Bytes;
}
