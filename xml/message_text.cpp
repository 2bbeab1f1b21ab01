// xml/message_text.cpp: control bytes escaped, places formatted.
#include "xml/message_text.h"

#include <cstdio>

std::string OneLine(std::string_view Text) {
  std::string Out;
  // Enough when nothing is escaped; an escape adds one to three bytes, and the string then grows
  // by itself.
  Out.reserve(Text.size());
  for (const char Byte : Text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass for control bytes
    // without this cast.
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
      // Byte 0x1B gives \x1B: four characters and the NUL, within the eight.
      std::snprintf(Escape, sizeof Escape, "\\x%02X", Code);
      Out += Escape;
    }
  }
  return Out;
}

std::string FilePlace(const std::string& Path, unsigned long Line, unsigned long Column) {
  if (Line == 0) return Path;
  return Path + ":" + std::to_string(Line) + ":" + std::to_string(Column);
}
