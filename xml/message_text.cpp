// xml/one_line.cpp: escaping control bytes in quoted input.
#include "xml/one_line.h"

#include <cstdio>

std::string OneLine(std::string_view Text) {
  std::string Out;
  Out.reserve(Text.size());
  for (const char Byte : Text) {
    const unsigned char Code = static_cast<unsigned char>(Byte);
    if (Code >= 0x20) {
      Out += Byte;
    } else if (Byte == '\n') {
      Out += "\\n";
    } else if (Byte == '\r') {
      Out += "\\r";
    } else if (Byte == '\t') {
      Out += "\\t";
    } else {
      char Escape[8];
      std::snprintf(Escape, sizeof Escape, "\\x%02X", Code);
      Out += Escape;
    }
  }
  return Out;
}
