// xml/references.cpp: character and entity references, decoded as the reader meets them.
#include "xml/reader.h"

namespace xml_reader {

namespace {

// Turns a code point into one to four bytes by its range: the lead byte carries the top bits, each
// later byte six more under 0x80. U+20AC takes the three-byte branch and becomes E2 82 AC.
// Surrogates and codes above 0x10FFFF are not caught here; DecodeCharacterReference turns them
// away first.
void AppendUtf8(unsigned long Code, std::string& Out) {
  if (Code < 0x80) {
    Out += static_cast<char>(Code);
  } else if (Code < 0x800) {
    Out += static_cast<char>(0xC0 | (Code >> 6));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  } else if (Code < 0x10000) {
    Out += static_cast<char>(0xE0 | (Code >> 12));
    Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (Code >> 18));
    Out += static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  }
}

bool FailCharacterReference(Cursor& C, const char* At) {
  const char* End = At;
  while (End - At < 16 && *End && *End != ';' && *End != '<') ++End;
  if (*End == ';') ++End;
  return Fail(C, At, "malformed character reference \"" + Excerpt(At, End - At) + "\"");
}

// "&#x41;" or "&#65;" at p. Rejected when malformed or naming no XML character.
bool DecodeCharacterReference(Cursor& C, char*& p, std::string& Out) {
  const int Base = p[2] == 'x' ? 16 : 10;
  char* q = p + (Base == 16 ? 3 : 2);
  unsigned long Code = 0;
  const char* Digits = q;
  for (int Digit; (Digit = DigitValue(*q, Base)) >= 0; ++q) {
    Code = Code * Base + Digit;
    // Tested after every digit, so Code cannot overflow however many digits follow: the largest
    // value that passes, times 16 plus 15, still fits 32 bits.
    if (Code > 0x10FFFF) return FailCharacterReference(C, p);
  }
  if (q == Digits || *q != ';') return FailCharacterReference(C, p);
  if (Code == 0 || (Code >= 0xD800 && Code <= 0xDFFF)) return FailCharacterReference(C, p);
  // Outside UTF-8 a code up to 0xFF is one byte, so "&#233;" gives E9, where a UTF-8 document gets
  // C3 A9. Larger codes are written as UTF-8 in either case.
  if (!C.Utf8 && Code <= 0xFF) {
    Out += static_cast<char>(Code);
  } else {
    AppendUtf8(Code, Out);
  }
  p = q + 1;
  return true;
}

}  // namespace

bool DecodeEntity(Cursor& C, char*& p, std::string& Out) {
  if (p[1] == '#') return DecodeCharacterReference(C, p, Out);
  static const struct {
    const char* Name;
    char Value;
  } Entities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  for (const auto& Entity : Entities) {
    // The names include the semicolon, so "&amp" without one does not match. Since p moves past
    // the whole entity, "&amp;lt;" yields "&lt;" and is not decoded again.
    if (StartsWith(p, Entity.Name)) {
      Out += Entity.Value;
      p += std::strlen(Entity.Name);
      return true;
    }
  }
  Out += *p++;
  return true;
}

}  // namespace xml_reader
