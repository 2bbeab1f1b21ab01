// xml/skip.cpp: the fast checker for content that is not built.
//
// Its contract: it accepts exactly what the full reading (xml/load.cpp) accepts, with the same
// reason and place for every fault, because it accepts only the plainest markup and leaves
// everything else, every fault included, where it begins for the full reading. A document
// therefore loads or fails alike whether its elements are built or passed over; the unit tests
// load every generated, broken and fuzzed document both ways and compare.
#include "xml/reader.h"

namespace xml_reader {

namespace {

// Whether the Length bytes at A and B are the same, eight at a time; for
// the short names of tags, where a call to memcmp costs more than the
// comparison. Both lie in a loader buffer, whose padding lets a word be read
// from any byte up to the terminator.
bool SameBytes(const char* A, const char* B, size_t Length) {
  uint64_t WordA, WordB;
  for (; Length >= 8; A += 8, B += 8, Length -= 8) {
    std::memcpy(&WordA, A, 8);
    std::memcpy(&WordB, B, 8);
    if (WordA != WordB) return false;
  }
  if (Length == 0) return true;
  std::memcpy(&WordA, A, 8);
  std::memcpy(&WordB, B, 8);
  // The first Length bytes in memory are the low ones on a little-endian
  // processor, the high ones on a big-endian one.
  const uint64_t Differ = WordA ^ WordB;
  const unsigned Bits = 8 * static_cast<unsigned>(Length);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return (Differ >> (64 - Bits)) == 0;
#else
  return (Differ << (64 - Bits)) == 0;
#endif
}

// The end of "</name>" at p, closing the element named by the Length bytes
// at Name; null when p holds anything else.
char* PlainEndTagEnd(const Cursor& C, char* p, const char* Name, size_t Length) {
  char* const EndName = p + 2;
  if (p[1] != '/' || static_cast<size_t>(C.End - EndName) < Length || !SameBytes(EndName, Name, Length) ||
      EndName[Length] != '>') {
    return nullptr;
  }
  return EndName + Length + 1;
}

// The end of a plain start tag whose attributes begin at p: attributes with
// distinct names and values without references, then ">" or "/>"; Empty
// says which. Null for any other tag, which the full reading then takes.
char* PlainStartTagEnd(const Cursor& C, char* p, bool& Empty) {
  // Where each attribute name starts and ends; left uninitialised, as
  // clearing them would cost more than reading most tags.
  constexpr size_t MostAttributes = 16;
  const char* NameStarts[MostAttributes];
  size_t NameLengths[MostAttributes];
  size_t Count = 0;
  for (;;) {
    if (*p != '>') p = SkipWhiteSpace(p, C.Utf8);
    if (*p == '>' || (*p == '/' && p[1] == '>')) {
      Empty = *p == '/';
      return p + (Empty ? 2 : 1);
    }
    char* const Name = p;
    char* const NameStop = NameEnd(Name);
    if (!NameStop || Count == MostAttributes) return nullptr;
    const size_t Length = static_cast<size_t>(NameStop - Name);
    for (size_t i = 0; i < Count; ++i) {
      if (NameLengths[i] == Length && SameBytes(NameStarts[i], Name, Length)) return nullptr;
    }
    NameStarts[Count] = Name;
    NameLengths[Count++] = Length;
    p = *NameStop == '=' ? NameStop : SkipWhiteSpace(NameStop, C.Utf8);
    if (*p != '=') return nullptr;
    ++p;
    if (*p != '"' && *p != '\'') p = SkipWhiteSpace(p, C.Utf8);
    const char Quote = *p;
    if (Quote != '"' && Quote != '\'') return nullptr;
    p = FindStop(C, p + 1, Quote, '&');
    if (*p != Quote) return nullptr;
    ++p;
  }
}

}  // namespace

// Inside elements that are not built, the common markup is only checked:
// texts without references, plain start tags, and end tags written
// "</name>". This loop takes those on its own, finding each next "<" with a
// block scan. Anything else, including every fault, it leaves where it
// begins for the full reading, so a document loads or fails exactly as
// without it. It returns once the innermost open element is built or none is
// open.
void SkipPlainContent(Cursor& C, std::vector<OpenElement>& Open) {
  // Elements inside one that is not built are not built either: the loop
  // stays inside the outermost of them, at Open[Floor - 1].
  size_t Floor = Open.size();
  while (Floor > 1 && !Open[Floor - 2].Into.Node) --Floor;
  const Target Unbuilt = Open.back().Into;
  size_t Depth = Open.size();
  char* p = C.p;
  while (Depth >= Floor) {
    if (*p != '<') {
      char* const Stop = FindStop(C, p, '<', '&');
      if (*Stop != '<') break;
      p = Stop;
    } else if (p[1] == '/') {
      const OpenElement& Element = Open.back();
      char* const End = PlainEndTagEnd(C, p, Element.Name, Element.NameLength);
      if (!End) break;
      p = End;
      Open.pop_back();
      --Depth;
    } else {
      if (!IsNameStart(p[1]) || Depth >= MaxXMLDepth) break;
      char* const Name = p + 1;
      char* const NameStop = NameEnd(Name);
      bool Empty = false;
      // Most tags have no attributes.
      char* const TagEnd = *NameStop == '>' ? NameStop + 1 : PlainStartTagEnd(C, NameStop, Empty);
      if (!TagEnd) break;
      p = TagEnd;
      if (Empty) continue;
      const size_t NameLength = static_cast<size_t>(NameStop - Name);
      // An element that holds a plain text and nothing else, the commonest
      // kind, is passed over whole, without going on the stack.
      char* const TextEnd = FindStop(C, TagEnd, '<', '&');
      if (*TextEnd == '<') {
        if (char* const End = PlainEndTagEnd(C, TextEnd, Name, NameLength)) {
          p = End;
          continue;
        }
        p = TextEnd;
      }
      Open.push_back({Unbuilt, Name, NameLength});
      ++Depth;
    }
  }
  C.p = p;
}

}  // namespace xml_reader
