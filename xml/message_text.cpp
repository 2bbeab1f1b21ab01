// xml/message_text.cpp: control bytes escaped, places formatted.
#include "xml/message_text.h"

#include <cstdio>

namespace {

// Text with every byte Escaped marks written as an escape ("\n", "\r", "\t",
// or "\xNN"); every other byte passes unchanged.
template <typename Marks>
std::string WithEscapes(std::string_view Text, const Marks& Escaped) {
  std::string Out;
  Out.reserve(Text.size());
  for (const char Byte : Text) {
    // Where char is signed, a byte such as 0xC3 would be negative, pass the test for below 0x20
    // and be escaped; the cast keeps it at 195.
    const unsigned char Code = static_cast<unsigned char>(Byte);
    if (!Escaped(Code)) {
      Out += Byte;
    } else if (Byte == '\n') {
      Out += "\\n";
    } else if (Byte == '\r') {
      Out += "\\r";
    } else if (Byte == '\t') {
      Out += "\\t";
    } else {
      // An escape takes four characters and the closing NUL: byte 0x1B becomes "\x1B".
      char Escape[8];
      std::snprintf(Escape, sizeof Escape, "\\x%02X", Code);
      Out += Escape;
    }
  }
  return Out;
}

}  // namespace

std::string OneLine(std::string_view Text) {
  return WithEscapes(Text, [](unsigned char Code) { return Code < 0x20; });
}

size_t TerminalControlAt(std::string_view Text, size_t i) {
  const unsigned char Code = static_cast<unsigned char>(Text[i]);
  if ((Code < 0x20 && Code != '\t') || Code == 0x7F) return 1;
  // The mask keeps the top three bits, so C2 85 matches (0x85 gives 0x80) while C2 A0, a no-break
  // space, does not. A C2 that ends Text counts as plain.
  const bool IsC1 = Code == 0xC2 && i + 1 < Text.size() && (static_cast<unsigned char>(Text[i + 1]) & 0xE0) == 0x80;
  return IsC1 ? 2 : 0;
}

std::string TerminalText(std::string_view Text) {
  std::string Out;
  // Enough when nothing is escaped; escapes are longer than their bytes, so Out may still grow.
  Out.reserve(Text.size());
  PutTerminalText(Text, [&Out](const char* Bytes, size_t Size) { Out.append(Bytes, Size); });
  return Out;
}

std::string FilePlace(const std::string& Path, unsigned long Line, unsigned long Column) {
  if (Line == 0) return Path;
  return Path + ":" + std::to_string(Line) + ":" + std::to_string(Column);
}
