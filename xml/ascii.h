// xml/ascii.h: the ASCII character rules the loader, the device record and the checker share.
#pragma once

#include <string>

/// c with A to Z made small; every other byte as it is, whatever the locale.
inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string AsciiLower(std::string Text) {
  for (char& c : Text) c = AsciiLower(c);
  return Text;
}

/// The value of a digit in Base (10 or 16, either case), or -1 for none.
inline int DigitValue(char c, int Base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (Base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (Base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
