// xml/skip.cpp: the fast checker for content that is not built.
//
// Its contract: it accepts exactly what the full reading (xml/document.cpp) accepts, with the same
// reason and place for every fault, because it accepts only the plainest markup and leaves
// everything else, every fault included, where it begins for the full reading. A document
// therefore loads or fails alike whether its elements are built or passed over; the unit tests
// load every generated, broken and fuzzed document both ways and compare.
#include "xml/bits.h"
#include "xml/block_masks.h"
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

// The stops of texts ("<", "&" and NUL) from a place on, in order, and the
// ends of the names and attribute values between them, found byte by byte;
// where there are no vector instructions.
class ByteRun {
 public:
  explicit ByteRun(char* p) : p_(p) {}

  // The next stop.
  char* Peek() { return p_ = FirstIn(PlainTextStops, p_); }

  // Moves past the stop Peek gave.
  void Drop() { ++p_; }

  // The first byte from p on that cannot continue a name.
  char* NameStop(char* p) const { return NameBytesEnd(p); }

  // The first quote of either kind, "<", "&" or NUL from p on.
  char* ValueStop(char* p) const { return FirstIn(PlainValueStops, p); }

 private:
  static char* FirstIn(const std::array<bool, 256>& Stops, char* p) {
    while (!Stops[static_cast<unsigned char>(*p)]) ++p;
    return p;
  }

  char* p_;
};

// The same from the masks Scan makes, in line in the loop that holds the
// run. Each stop is found from the stop bits of its block, one bit after
// another, so finding the next does not wait for the markup before it to be
// read; a name or value ends where the masks of the same block say, unless
// it runs past the block.
template <BlockMasksFunction Scan>
class BlockRun {
 public:
  explicit BlockRun(char* p) : Base_(p), Masks_(Scan(p)), Stops_(Masks_.Stops) {}

  char* Peek() {
    while (!Stops_) {
      Base_ += Size;
      Masks_ = Scan(Base_);
      Stops_ = Masks_.Stops;
    }
    return Base_ + LowestSetBit(Stops_);
  }

  void Drop() { Stops_ &= Stops_ - 1; }

  char* NameStop(char* p) const { return Next(p, &BlockMasks::NameStops); }

  char* ValueStop(char* p) const { return Next(p, &BlockMasks::ValueStops); }

 private:
  static constexpr size_t Size = 64;

  char* Next(char* p, uint64_t BlockMasks::*Bits) const {
    const size_t Offset = static_cast<size_t>(p - Base_);
    if (Offset < Size) {
      if (const uint64_t Ahead = Masks_.*Bits >> Offset) return p + LowestSetBit(Ahead);
      p = Base_ + Size;
    }
    for (;; p += Size) {
      if (const uint64_t Ahead = Scan(p).*Bits) return p + LowestSetBit(Ahead);
    }
  }

  char* Base_;
  BlockMasks Masks_;
  uint64_t Stops_;  // the stop bits of Masks_ not yet dropped
};

// The end of a plain start tag whose attributes begin at p: attributes with
// distinct names and values without references or "<", then ">" or "/>";
// Empty says which. Null for any other tag, which the full reading then takes.
template <class Run>
char* PlainStartTagEnd(const Cursor& C, const Run& Stops, char* p, bool& Empty) {
  // Where each attribute name starts and ends; left uninitialised, as
  // clearing them would cost more than reading most tags.
  constexpr size_t MostAttributes = 16;
  const char* NameStarts[MostAttributes];
  size_t NameLengths[MostAttributes];
  size_t Count = 0;
  // A bit for each name's length and first byte: a name whose bit is not yet
  // set is no earlier name, which spares the comparisons for most names.
  uint64_t Seen = 0;
  for (;;) {
    // Most attributes follow one blank. In UTF-8, 0xEF may begin a byte-order
    // mark, which is white space there, not the start of a name.
    if (*p == ' ' && IsNameStart(p[1]) && p[1] != '\xEF') {
      ++p;
    } else if (*p != '>') {
      p = SkipWhiteSpace(p, C.Utf8);
    }
    if (*p == '>' || (*p == '/' && p[1] == '>')) {
      Empty = *p == '/';
      return p + (Empty ? 2 : 1);
    }
    char* const Name = p;
    if (!IsNameStart(*Name) || Count == MostAttributes) return nullptr;
    char* const NameStop = Stops.NameStop(Name + 1);
    const size_t Length = static_cast<size_t>(NameStop - Name);
    const uint64_t Bit = uint64_t{1} << ((Length * 5 + static_cast<unsigned char>(*Name)) % 64);
    if (Seen & Bit) {
      for (size_t i = 0; i < Count; ++i) {
        if (NameLengths[i] == Length && SameBytes(NameStarts[i], Name, Length)) return nullptr;
      }
    }
    Seen |= Bit;
    NameStarts[Count] = Name;
    NameLengths[Count++] = Length;
    p = *NameStop == '=' ? NameStop : SkipWhiteSpace(NameStop, C.Utf8);
    if (*p != '=') return nullptr;
    ++p;
    if (*p != '"' && *p != '\'') p = SkipWhiteSpace(p, C.Utf8);
    const char Quote = *p;
    if (Quote != '"' && Quote != '\'') return nullptr;
    // A quote of the other kind is part of the value.
    const char OtherQuote = Quote == '"' ? '\'' : '"';
    do {
      p = Stops.ValueStop(p + 1);
    } while (*p == OtherQuote);
    if (*p != Quote) return nullptr;
    ++p;
  }
}

// The names of the elements the loop has opened and not yet closed, on top of
// Open: the innermost few in an array of their own, the rest in Open.
class PendingNames {
 public:
  struct Name {
    const char* Start;
    size_t Length;
  };

  PendingNames(std::vector<OpenElement>& Open, const Target& Unbuilt) : Open_(Open), Unbuilt_(Unbuilt) {}

  Name Innermost() const {
    if (Count_) return Names_[Count_ - 1];
    return {Open_.back().Name, Open_.back().NameLength};
  }

  void Open(Name Opened) {
    if (Count_ == Limit) Flush();
    Names_[Count_++] = Opened;
  }

  void Close() {
    if (Count_) {
      --Count_;
    } else {
      Open_.pop_back();
    }
  }

  // Moves the names held here to Open, outermost first.
  void Flush() {
    for (size_t i = 0; i < Count_; ++i) Open_.push_back({Unbuilt_, Names_[i].Start, Names_[i].Length});
    Count_ = 0;
  }

 private:
  static constexpr size_t Limit = 64;
  std::vector<OpenElement>& Open_;
  const Target Unbuilt_;
  Name Names_[Limit];  // the first Count_ are set
  size_t Count_ = 0;
};

// Inside elements that are not built, the common markup is only checked:
// texts without references, plain start tags, and end tags written
// "</name>". This loop takes those on its own, going from stop to stop as Run
// finds them. Anything else, including every fault, it leaves where it
// begins for the full reading, so a document loads or fails exactly as
// without it. It returns once the innermost open element is built or none is
// open.
template <class Run>
void SkipPlainContentWith(Cursor& C, std::vector<OpenElement>& Open) {
  // Elements inside one that is not built are not built either: the loop
  // stays inside the outermost of them, at Open[Floor - 1].
  size_t Floor = Open.size();
  while (Floor > 1 && !Open[Floor - 2].Into.Node) --Floor;
  const Target Unbuilt = Open.back().Into;
  size_t Depth = Open.size();
  // The elements this loop opens wait in a small stack of names, cheaper to
  // push and pop than Open, and join Open when it is full or the loop stops.
  PendingNames Pending(Open, Unbuilt);
  // A plain tag holds no stop but its "<", so the next tag starts at the
  // next stop: each tag is checked while the loop moves on from stop to stop,
  // without waiting for where the tag ends.
  Run Stops(C.p);
  // Where the full reading takes over: the end of the last piece of markup
  // taken here, or the start of the tag it stops at.
  char* p = C.p;
  while (Depth >= Floor) {
    char* const Tag = Stops.Peek();
    if (*Tag != '<') break;
    Stops.Drop();
    p = Tag;
    char* End;
    if (Tag[1] == '/') {
      const PendingNames::Name Innermost = Pending.Innermost();
      End = PlainEndTagEnd(C, Tag, Innermost.Start, Innermost.Length);
      if (!End) break;
      Pending.Close();
      --Depth;
    } else {
      if (!IsNameStart(Tag[1]) || Depth >= C.MaxDepth) break;
      char* const Name = Tag + 1;
      char* const NameStop = Stops.NameStop(Name + 1);
      bool Empty = false;
      // Most tags have no attributes.
      End = *NameStop == '>' ? NameStop + 1 : PlainStartTagEnd(C, Stops, NameStop, Empty);
      if (!End) break;
      if (!Empty) {
        const size_t NameLength = static_cast<size_t>(NameStop - Name);
        // An element that holds a plain text and nothing else, the commonest
        // kind, is passed over whole, without going on the stack.
        char* const TextEnd = Stops.Peek();
        if (*TextEnd == '<') {
          if (char* const EndTagEnd = PlainEndTagEnd(C, TextEnd, Name, NameLength)) {
            Stops.Drop();
            p = EndTagEnd;
            continue;
          }
        }
        Pending.Open({Name, NameLength});
        ++Depth;
      }
    }
    p = End;
  }
  Pending.Flush();
  C.p = p;
}

#if defined(__x86_64__)
// The AVX2 loop is compiled for AVX2 as a whole, its block scan and every
// other call in line, and runs only where the processor has it.
__attribute__((target("avx2"), flatten)) void SkipPlainContentAvx2(Cursor& C, std::vector<OpenElement>& Open) {
  SkipPlainContentWith<BlockRun<BlockMasksAvx2>>(C, Open);
}

__attribute__((flatten)) void SkipPlainContentSse2(Cursor& C, std::vector<OpenElement>& Open) {
  SkipPlainContentWith<BlockRun<BlockMasksSse2>>(C, Open);
}
#endif

}  // namespace

void SkipPlainContent(Cursor& C, std::vector<OpenElement>& Open) {
  switch (C.Scan.Path()) {
#if defined(__x86_64__)
    case ScanPath::Avx2:
      return SkipPlainContentAvx2(C, Open);
    case ScanPath::Sse2:
      return SkipPlainContentSse2(C, Open);
#endif
    default:
      return SkipPlainContentWith<ByteRun>(C, Open);
  }
}

}  // namespace xml_reader
