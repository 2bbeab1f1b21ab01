// xml/reader.h: what the parts of the XML reader share, for xml/ only: the cursor over a
// loader buffer, how a fault is recorded, the byte classes and the small scans on the hot
// paths (inline, as they were when the reader was one file).
//
// The reader's parts: xml/load.cpp reads a file into a buffer and prepares it;
// xml/document.cpp reads its markup fully and routes it by the keep rules; xml/references.cpp decodes character and
// entity references; xml/skip.cpp passes over the content of elements that are not built; xml/places.cpp turns recorded
// offsets into lines and columns.
#pragma once

#include "xml/ascii.h"
#include "xml/byte_classes.h"
#include "xml/load.h"
#include "xml/message_text.h"
#include "xml/names.h"
#include "xml/print.h"
#include "xml/scan.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xml_reader {

inline constexpr char ByteOrderMark[] = "\xEF\xBB\xBF";

// Buffers end in this many NUL bytes, so that a look a few bytes ahead never
// leaves them.
inline constexpr size_t Padding = ScanOverread;
static_assert(Padding >= 8, "a look ahead of eight bytes stays in the buffer");

// Where markup goes: Node is the element or document being filled; a null
// Node reads and checks without building. Rules, when not null, lists the
// only child elements to build, and nothing else is built there. A PrintDepth
// of 0 or more holds Node's content printed (KeepRule::PrintDepth); without
// Attributes, the attributes of elements built there are only checked.
struct Target {
  pugi::xml_node Node;
  const std::vector<KeepRule>* Rules = nullptr;
  int PrintDepth = -1;
  bool Attributes = true;
};

// An element whose end tag is still to come.
struct OpenElement {
  Target Into;
  const char* Name = nullptr;
  size_t NameLength = 0;
};

// Why the reading stopped, and at which byte.
struct Fault {
  const char* At = nullptr;
  std::string Reason;
  bool OutOfMemory = false;
};

// The attribute names of one element, to find one given twice: searched in
// turn while they are few, then through an open-addressing table, which
// allocates nothing per name.
class NameSet {
 public:
  void Clear() {
    Names_.clear();
    Slots_.clear();
  }

  // False when Name is in the set already.
  bool Add(std::string_view Name) {
    constexpr size_t LinearLimit = 16;
    if (Slots_.empty()) {
      for (std::string_view Known : Names_) {
        if (Known == Name) return false;
      }
      Names_.push_back(Name);
      if (Names_.size() == LinearLimit) Rebuild(4 * LinearLimit);
      return true;
    }
    if (!Insert(Name)) return false;
    Names_.push_back(Name);
    if (2 * Names_.size() > Slots_.size()) Rebuild(2 * Slots_.size());
    return true;
  }

 private:
  // Names are never empty, so an empty slot is one without data.
  bool Insert(std::string_view Name) {
    const size_t Mask = Slots_.size() - 1;
    for (size_t Slot = static_cast<size_t>(NameHash(Name)) & Mask;; Slot = (Slot + 1) & Mask) {
      if (!Slots_[Slot].data()) {
        Slots_[Slot] = Name;
        return true;
      }
      if (Slots_[Slot] == Name) return false;
    }
  }

  void Rebuild(size_t Size) {
    Slots_.assign(Size, std::string_view());
    for (std::string_view Known : Names_) Insert(Known);
  }

  std::vector<std::string_view> Names_;
  std::vector<std::string_view> Slots_;  // empty, or a power of two of slots, at most half full
};

// Room to write a condensed text into, grown as needed and never cleared:
// each byte is written before it is read.
class TextRoom {
 public:
  char* AtLeast(size_t Size) {
    if (Size > Size_) {
      Size_ = std::max(Size, 2 * Size_);
      Bytes_.reset(new char[Size_]);
    }
    return Bytes_.get();
  }

 private:
  std::unique_ptr<char[]> Bytes_;
  size_t Size_ = 0;
};

struct Cursor {
  Cursor(char* Buffer, size_t Size, ScanPath Path)
      : Begin(Buffer), End(Buffer + Size), p(Buffer), Scan(ScannerFor(Path)) {}
  const char* const Begin;                // the buffer's first byte, for locating faults
  const char* const End;                  // its terminating NUL
  char* p;                                // read head in a NUL-terminated buffer
  const Scanner Scan;                     // block scans for the bytes that matter
  bool Utf8 = false;                      // how character references become bytes
  bool EncodingKnown = false;             // a byte-order mark or a declaration decided it
  std::string Text;                       // scratch for decoded values
  TextRoom Condensed;                     // where condensed texts are written
  NameSet Attributes;                     // names of the element being read
  Fault Failure;                          // set by the step that rejects the input
  ElementPlaces* Places = nullptr;        // where built elements began, when asked
  unsigned MaxDepth = MaxXMLDepth;        // elements nested deeper fail the load
  std::optional<ContentPrinter> Printer;  // for the element held printed, when one is open
};

// Records why the input is rejected; the callers above only pass the false on.
inline bool Fail(Cursor& C, const char* At, std::string Reason) {
  C.Failure.At = At;
  C.Failure.Reason = std::move(Reason);
  return false;
}

inline bool FailOutOfMemory(Cursor& C) {
  C.Failure.OutOfMemory = true;
  return Fail(C, C.p, "out of memory");
}

// Byte classes, looked up in one table on the hot paths.
enum : unsigned char {
  WhiteSpace = 1,  // blank, tab, line feed, vertical tab, form feed, carriage return
  NameStart = 2,   // IsXMLNameStartByte
  NameChar = 4,    // IsXMLNameByte
};

constexpr std::array<unsigned char, 256> MakeByteClasses() {
  std::array<unsigned char, 256> Classes{};
  for (int c = 0; c < 256; ++c) {
    const bool Space = IsXMLWhiteSpace(static_cast<unsigned char>(c));
    const bool Start = IsXMLNameStartByte(static_cast<unsigned char>(c));
    const bool Name = IsXMLNameByte(static_cast<unsigned char>(c));
    Classes[c] = (Space ? WhiteSpace : 0) | (Start ? NameStart : 0) | (Name ? NameChar : 0);
  }
  return Classes;
}

inline constexpr std::array<unsigned char, 256> ByteClasses = MakeByteClasses();

inline bool Is(char c, unsigned char Class) { return ByteClasses[static_cast<unsigned char>(c)] & Class; }

inline bool IsWhiteSpace(char c) { return Is(c, WhiteSpace); }
inline bool IsNameStart(char c) { return Is(c, NameStart); }

inline bool StartsWith(const char* p, const char* Prefix) { return std::strncmp(p, Prefix, std::strlen(Prefix)) == 0; }

// ASCII letters only, whatever the locale.

inline bool StartsWithNoCase(const char* p, const char* Prefix) {
  for (; *Prefix; ++p, ++Prefix) {
    if (!*p || AsciiLower(*p) != AsciiLower(*Prefix)) return false;
  }
  return true;
}

// A name or a piece of markup quoted in a reason, cut short when long, on one line.
inline std::string Excerpt(const char* p, size_t Length) {
  constexpr size_t Longest = 64;
  if (Length <= Longest) return OneLine(std::string_view(p, Length));
  return OneLine(std::string_view(p, Longest)) + "...";
}

// Lines and byte columns, 1-based, of places taken in order through one
// buffer. CR LF, a lone CR and a lone LF each end a line, so a place counts
// the same before and after line ends are normalised.
class LineCounter {
 public:
  explicit LineCounter(const char* Begin) : Begin_(Begin), Counted_(Begin), LineStart_(Begin) {}

  // The place of At, which is not before the place asked for last.
  ElementPlaces::Place Of(const char* At) {
    // A normalised buffer holds no CR: its lines are found with memchr.
    if (std::memchr(Counted_, '\r', static_cast<size_t>(At - Counted_))) {
      CountEachByte(At);
    } else {
      CountLineFeeds(At);
    }
    return {Line_, static_cast<unsigned long>(At - LineStart_) + 1};
  }

 private:
  // The line feed of CR LF ends no further line.
  void EndLineAt(const char* End) {
    if (*End == '\r' || End == Begin_ || End[-1] != '\r') ++Line_;
    LineStart_ = End + 1;
  }

  void CountEachByte(const char* At) {
    for (; Counted_ < At; ++Counted_) {
      if (*Counted_ == '\r' || *Counted_ == '\n') EndLineAt(Counted_);
    }
  }

  void CountLineFeeds(const char* At) {
    while (const char* Feed =
               static_cast<const char*>(std::memchr(Counted_, '\n', static_cast<size_t>(At - Counted_)))) {
      EndLineAt(Feed);
      Counted_ = Feed + 1;
    }
    Counted_ = At;
  }

  const char* Begin_;
  const char* Counted_;
  const char* LineStart_;
  unsigned long Line_ = 1;
};

// The loader's side of ElementPlaces: each built element's offset is
// recorded as it begins; Locate turns every offset into a place once the
// buffer is complete.
class PlaceRecorder {
 public:
  static void Record(ElementPlaces& Places, const pugi::xml_node& Element, size_t Offset) {
    Places.Offsets_.emplace_back(Element.internal_object(), Offset);
  }
  static void Locate(ElementPlaces& Places, const char* Buffer);
  static void Clear(ElementPlaces& Places);
};

inline std::string PlaceOf(const Cursor& C, const char* At) {
  const ElementPlaces::Place Place = LineCounter(C.Begin).Of(At);
  return "line " + std::to_string(Place.Line) + ", column " + std::to_string(Place.Column);
}

inline std::string Describe(const Cursor& C, const OpenElement& Element) {
  return "<" + Excerpt(Element.Name, Element.NameLength) + "> (opened at " + PlaceOf(C, Element.Name - 1) + ")";
}

// Input that stops while Element is open; At is where the buffer ends.
inline bool FailEndsInside(Cursor& C, const OpenElement& Element, const char* At) {
  return Fail(C, At, "the document ends inside " + Describe(C, Element));
}

// Eight blanks in a row, as indentation has them.
inline bool EightBlanks(const char* p) {
  uint64_t Word;
  std::memcpy(&Word, p, sizeof Word);
  return Word == 0x2020202020202020u;
}

// In a UTF-8 document, byte-order marks and the non-characters U+FFFE and
// U+FFFF count as white space wherever white space is skipped.
inline char* SkipWhiteSpace(char* p, bool Utf8) {
  for (;;) {
    while (Is(*p, WhiteSpace)) {
      // Indentation after a line feed goes eight blanks at a time. Buffers end
      // in eight NUL bytes, so this never reads past them.
      if (*p++ == '\n') {
        while (EightBlanks(p)) p += 8;
      }
    }
    if (!Utf8 || p[0] != '\xEF') return p;
    if (!((p[1] == '\xBB' && p[2] == '\xBF') || (p[1] == '\xBF' && (p[2] == '\xBE' || p[2] == '\xBF')))) return p;
    p += 3;
  }
}

// The first byte from p on that cannot continue a name.
inline char* NameBytesEnd(char* p) {
  while (Is(*p, NameChar)) ++p;
  return p;
}

// The end of the name at p; null when p holds no name.
inline char* NameEnd(char* p) { return IsNameStart(*p) ? NameBytesEnd(p) : nullptr; }

// The first A, B or NUL from p on.
inline char* FindStop(const Cursor& C, char* p, char A, char B) { return const_cast<char*>(C.Scan.FindStop(p, A, B)); }

// The first byte from p on where a text stops or changes: white space, "<",
// "&" or NUL.
inline char* FindTextStop(const Cursor& C, char* p) { return const_cast<char*>(C.Scan.FindTextStop(p)); }

/// One "&..." at p, decoded onto Out, p past it. An unknown entity, or an "&"
/// that starts none, stays as written; a malformed character reference, or one
/// naming no XML character, is rejected (xml/references.cpp).
bool DecodeEntity(Cursor& C, char*& p, std::string& Out);

/// Reads the whole buffer into Doc, building what Keep keeps; false, with
/// C.Failure set, when the input is rejected (xml/document.cpp).
bool ParseDocument(Cursor& C, pugi::xml_document& Doc, const std::vector<KeepRule>* Keep);

/// Passes over the plain content of the innermost open element, which is not
/// built, and of the elements inside it (xml/skip.cpp).
void SkipPlainContent(Cursor& C, std::vector<OpenElement>& Open);

}  // namespace xml_reader
