// xml/names.h: which bytes make an XML name, the one rule the loader, the device record and the merge lookup share.
#pragma once

#include <cstdint>
#include <string_view>

/// A byte that may begin a name: an ASCII letter, "_", or any byte from 0x7F
/// up, so that names may hold non-ASCII bytes (the classic TinyXML reading).
constexpr bool IsXMLNameStartByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x7F;
}

/// A byte that may continue a name: a start byte, a digit, "-", "." or ":".
constexpr bool IsXMLNameByte(unsigned char c) {
  return IsXMLNameStartByte(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
}

/// Whether Name can stand as an element or attribute name.
constexpr bool IsXMLName(std::string_view Name) {
  if (Name.empty() || !IsXMLNameStartByte(static_cast<unsigned char>(Name[0]))) return false;
  for (char c : Name) {
    if (!IsXMLNameByte(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

/// Whether Name is also a name by XML's own rule, which the bytes IsXMLName
/// takes meet but for DEL (0x7F): the name of an element written out.
constexpr bool IsWellFormedName(std::string_view Name) {
  return IsXMLName(Name) && Name.find('\x7F') == std::string_view::npos;
}

/// A hash of Name for open-addressing tables of names: FNV-1a over the bytes,
/// then mixed so that the low bits, which pick a slot, depend on every byte.
constexpr uint64_t NameHash(std::string_view Name) {
  uint64_t Hash = 0xCBF29CE484222325u;
  for (const char c : Name) Hash = (Hash ^ static_cast<unsigned char>(c)) * 0x100000001B3u;
  Hash ^= Hash >> 33;
  Hash *= 0xFF51AFD7ED558CCDu;
  Hash ^= Hash >> 33;
  return Hash;
}
