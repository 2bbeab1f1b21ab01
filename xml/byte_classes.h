// xml/byte_classes.h: the classes of bytes that the reader, the scans and the printer share, each
// defined once; the tables and vector kernels are built from these and tested against them.
#pragma once

#include <array>

/// White space as the reader skips and condenses it: blank, tab, line feed,
/// vertical tab, form feed and carriage return.
constexpr bool IsXMLWhiteSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

/// Where a text stops or changes: white space, "<", "&", or NUL, which ends a buffer.
constexpr bool IsTextStop(unsigned char c) { return c == 0 || IsXMLWhiteSpace(c) || c == '<' || c == '&'; }

/// Where a text that needs no change stops in content that is not built:
/// "<", "&", or NUL, which ends a buffer.
constexpr bool IsPlainTextStop(unsigned char c) { return c == 0 || c == '<' || c == '&'; }

/// Where an attribute value that needs no change stops, its closing quote
/// among them: a plain text's stops and quotes of both kinds.
constexpr bool IsPlainValueStop(unsigned char c) { return IsPlainTextStop(c) || c == '"' || c == '\''; }

/// A byte the printer does not write as it is: markup characters become
/// entities, bytes below 0x20 character references.
constexpr bool NeedsEscape(unsigned char c) {
  return c < 0x20 || c == '&' || c == '<' || c == '>' || c == '"' || c == '\'';
}

/// Class of each byte value, for lookups on the hot paths.
template <bool (*Class)(unsigned char)>
constexpr std::array<bool, 256> ByteTable() {
  std::array<bool, 256> Table{};
  for (int c = 0; c < 256; ++c) Table[c] = Class(static_cast<unsigned char>(c));
  return Table;
}
