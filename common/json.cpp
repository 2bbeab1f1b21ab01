// common/json.cpp: JSON string escapes, with bytes that are not UTF-8 kept recoverable.
#include "common/json.h"

#include <cstdio>

namespace {

// The length of the valid UTF-8 sequence at p, or 0 when there is none.
size_t Utf8SequenceLength(std::string_view Text, size_t i) {
  // Through unsigned char, because where char is signed a byte such as 0xC3 would be negative and
  // match none of the ranges below.
  const auto Byte = [&](size_t k) { return static_cast<unsigned char>(Text[k]); };
  const unsigned char Lead = Byte(i);
  size_t Length;
  unsigned long Code;
  // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so starting at 0xC2 spares the
  // two-byte case the check made below.
  if (Lead >= 0xC2 && Lead <= 0xDF) {
    Length = 2, Code = Lead & 0x1F;
  } else if (Lead >= 0xE0 && Lead <= 0xEF) {
    Length = 3, Code = Lead & 0x0F;
  } else if (Lead >= 0xF0 && Lead <= 0xF4) {
    Length = 4, Code = Lead & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text counts as invalid, and is refused before the loop
  // could read past the end.
  if (i + Length > Text.size()) return 0;
  for (size_t k = 1; k < Length; ++k) {
    if ((Byte(i + k) & 0xC0) != 0x80) return 0;
    Code = (Code << 6) | (Byte(i + k) & 0x3F);
  }
  // For example E0 80 AF decodes to 0x2F, below 0x800, so it is refused.
  const bool Overlong = (Length == 3 && Code < 0x800) || (Length == 4 && Code < 0x10000);
  const bool Surrogate = Code >= 0xD800 && Code <= 0xDFFF;
  return Overlong || Surrogate || Code > 0x10FFFF ? 0 : Length;
}

void AppendEscape(unsigned Code, std::string& Out) {
  char Escape[8];
  std::snprintf(Escape, sizeof Escape, "\\u%04x", Code);
  Out += Escape;
}

}  // namespace

std::string JsonString(std::string_view Bytes) {
  std::string Out = "\"";
  for (size_t i = 0; i < Bytes.size();) {
    const unsigned char c = static_cast<unsigned char>(Bytes[i]);
    if (c == '"' || c == '\\') {
      Out += '\\';
      Out += static_cast<char>(c);
    } else if (c < 0x20) {
      AppendEscape(c, Out);
    } else if (c >= 0x80) {
      const size_t Length = Utf8SequenceLength(Bytes, i);
      if (Length == 0) {
        AppendEscape(0xDC00 + c, Out);
        ++i;
        continue;
      }
      Out.append(Bytes.data() + i, Length);
      i += Length;
      continue;
    } else {
      Out += static_cast<char>(c);
    }
    ++i;
  }
  return Out + "\"";
}
