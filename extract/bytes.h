// extract/bytes.h: strings of bytes at the wxWidgets boundary, converted without loss.
#pragma once

#include <wx/string.h>

#include <string>

/// A wxWidgets string holding one character per byte (U+0000 to U+00FF), so
/// that any byte reaches a log line or the command-line parser unchanged.
inline wxString WxBytes(const std::string& Bytes) {
  return wxString::From8BitData(Bytes.data(), Bytes.size());
}

/// The bytes of a string made by WxBytes, or read from the command line that way.
inline std::string StdBytes(const wxString& Text) {
  const wxScopedCharBuffer Buffer = Text.To8BitData();
  return std::string(Buffer.data(), Buffer.length());
}
