// xml/scan.cpp: the scans, one per instruction set, chosen at run time.
#include "xml/scan.h"

#include "xml/byte_classes.h"
#include "xml/names.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

const char* FindStopPortable(const char* p, char A, char B) {
  while (*p != A && *p != B && *p) ++p;
  return p;
}

constexpr std::array<bool, 256> TextStops = ByteTable<IsTextStop>();

const char* FindTextStopPortable(const char* p) {
  while (!TextStops[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

constexpr std::array<bool, 256> PlainTextStops = ByteTable<IsPlainTextStop>();
constexpr std::array<bool, 256> PlainValueStops = ByteTable<IsPlainValueStop>();
constexpr std::array<bool, 256> NameBytes = ByteTable<IsXMLNameByte>();

// The reference the vector paths are tested against; the fast checker itself
// finds stops byte by byte where there are no vector instructions.
BlockMasks BlockMasksPortable(const char* p) {
  BlockMasks Masks{0, 0, 0};
  for (unsigned i = 0; i < 64; ++i) {
    const unsigned char c = static_cast<unsigned char>(p[i]);
    Masks.Stops |= static_cast<uint64_t>(PlainTextStops[c]) << i;
    Masks.NameStops |= static_cast<uint64_t>(!NameBytes[c]) << i;
    Masks.ValueStops |= static_cast<uint64_t>(PlainValueStops[c]) << i;
  }
  return Masks;
}

constexpr std::array<bool, 256> PrintEscapes = ByteTable<NeedsEscape>();

size_t PlainPrintLengthPortable(const char* p, size_t Size) {
  size_t Length = 0;
  while (Length < Size && !PrintEscapes[static_cast<unsigned char>(p[Length])]) ++Length;
  return Length;
}

#if defined(__x86_64__)

// SSE2 is part of x86-64, so this path needs no check.
const char* FindStopSse2(const char* p, char A, char B) {
  for (;; p += 16) {
    if (const unsigned Mask = StopBits(p, A, B)) return p + __builtin_ctz(Mask);
  }
}

const char* FindTextStopSse2(const char* p) {
  for (;; p += 16) {
    if (const unsigned Mask = TextStopBits(p)) return p + __builtin_ctz(Mask);
  }
}

__attribute__((target("avx2"))) const char* FindStopAvx2(const char* p, char A, char B) {
  const __m256i MatchA = _mm256_set1_epi8(A);
  const __m256i MatchB = _mm256_set1_epi8(B);
  const __m256i Zero = _mm256_setzero_si256();
  for (;; p += 32) {
    const __m256i Block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i Stops =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(Block, MatchA), _mm256_cmpeq_epi8(Block, MatchB)),
                        _mm256_cmpeq_epi8(Block, Zero));
    if (const int Mask = _mm256_movemask_epi8(Stops)) return p + __builtin_ctz(static_cast<unsigned>(Mask));
  }
}

__attribute__((target("avx2"))) const char* FindTextStopAvx2(const char* p) {
  for (;; p += 32) {
    const __m256i Block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i Controls = _mm256_and_si256(_mm256_cmpgt_epi8(Block, _mm256_set1_epi8('\t' - 1)),
                                              _mm256_cmpgt_epi8(_mm256_set1_epi8('\r' + 1), Block));
    const __m256i Marks = _mm256_or_si256(_mm256_cmpeq_epi8(Block, _mm256_set1_epi8('<')),
                                          _mm256_cmpeq_epi8(Block, _mm256_set1_epi8('&')));
    const __m256i Blanks = _mm256_or_si256(_mm256_cmpeq_epi8(Block, _mm256_set1_epi8(' ')),
                                           _mm256_cmpeq_epi8(Block, _mm256_setzero_si256()));
    const __m256i Stops = _mm256_or_si256(_mm256_or_si256(Controls, Marks), Blanks);
    if (const int Mask = _mm256_movemask_epi8(Stops)) return p + __builtin_ctz(static_cast<unsigned>(Mask));
  }
}

// The name bytes of Block: letters (folded to lower case), "_", 0x7F and up
// (negative as signed bytes), and 0x2D to 0x3A ("-", ".", the digits, ":")
// but for "/".
unsigned NameByteBits(__m128i Block) {
  const __m128i High =
      _mm_or_si128(_mm_cmplt_epi8(Block, _mm_setzero_si128()), _mm_cmpeq_epi8(Block, _mm_set1_epi8(0x7F)));
  const __m128i Folded = _mm_or_si128(Block, _mm_set1_epi8(0x20));
  const __m128i Letters =
      _mm_and_si128(_mm_cmpgt_epi8(Folded, _mm_set1_epi8('a' - 1)), _mm_cmplt_epi8(Folded, _mm_set1_epi8('z' + 1)));
  const __m128i Punctuation = _mm_andnot_si128(
      _mm_cmpeq_epi8(Block, _mm_set1_epi8('/')),
      _mm_and_si128(_mm_cmpgt_epi8(Block, _mm_set1_epi8('-' - 1)), _mm_cmplt_epi8(Block, _mm_set1_epi8(':' + 1))));
  const __m128i Names =
      _mm_or_si128(_mm_or_si128(High, Letters), _mm_or_si128(Punctuation, _mm_cmpeq_epi8(Block, _mm_set1_epi8('_'))));
  return static_cast<unsigned>(_mm_movemask_epi8(Names));
}

BlockMasks BlockMasksSse2(const char* p) {
  uint64_t Stops = 0, Names = 0, Quotes = 0;
  for (unsigned i = 0; i < 64; i += 16) {
    Stops |= static_cast<uint64_t>(StopBits(p + i, '<', '&')) << i;
    Names |= static_cast<uint64_t>(NameByteBits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)))) << i;
    Quotes |= static_cast<uint64_t>(StopBits(p + i, '"', '\'')) << i;
  }
  return {Stops, ~Names, Stops | Quotes};
}

// With AVX2 a byte's classes are the AND of two table lookups, one by its
// low four bits and one by its high four: bits 0 to 2 mark "<", "&" and NUL,
// bits 3 to 7 the name bytes (letters, "_", 0x7F and up, the digits and ":",
// "-" and "."), one bit for each set of high nibbles that shares its low ones.
alignas(16) constexpr unsigned char LowNibbleClasses[16] = {0x74, 0x78, 0x78, 0x78, 0x78, 0x78, 0x7A, 0x78,
                                                            0x78, 0x78, 0x78, 0x28, 0x29, 0xA8, 0xA8, 0x38};
alignas(16) constexpr unsigned char HighNibbleClasses[16] = {0x04, 0x00, 0x82, 0x41, 0x08, 0x10, 0x08, 0x10,
                                                             0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20};
constexpr char StopClasses = 0x07;
constexpr char NameClasses = static_cast<char>(0xF8);

__attribute__((target("avx2"))) __m256i ClassesAvx2(__m256i Block, __m256i LowTable, __m256i HighTable) {
  const __m256i Nibble = _mm256_set1_epi8(0x0F);
  const __m256i Low = _mm256_shuffle_epi8(LowTable, _mm256_and_si256(Block, Nibble));
  const __m256i High = _mm256_shuffle_epi8(HighTable, _mm256_and_si256(_mm256_srli_epi16(Block, 4), Nibble));
  return _mm256_and_si256(Low, High);
}

// One bit for each byte of Classes that has none of the classes in Mask.
__attribute__((target("avx2"))) uint32_t LacksBitsAvx2(__m256i Classes, char Mask) {
  const __m256i Lacks = _mm256_cmpeq_epi8(_mm256_and_si256(Classes, _mm256_set1_epi8(Mask)), _mm256_setzero_si256());
  return static_cast<uint32_t>(_mm256_movemask_epi8(Lacks));
}

__attribute__((target("avx2"))) uint32_t QuoteBitsAvx2(__m256i Block) {
  const __m256i Quotes = _mm256_or_si256(_mm256_cmpeq_epi8(Block, _mm256_set1_epi8('"')),
                                         _mm256_cmpeq_epi8(Block, _mm256_set1_epi8('\'')));
  return static_cast<uint32_t>(_mm256_movemask_epi8(Quotes));
}

__attribute__((target("avx2"))) BlockMasks BlockMasksAvx2(const char* p) {
  const __m256i LowTable =
      _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(LowNibbleClasses)));
  const __m256i HighTable =
      _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(HighNibbleClasses)));
  const __m256i FirstBytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i SecondBytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  const __m256i First = ClassesAvx2(FirstBytes, LowTable, HighTable);
  const __m256i Second = ClassesAvx2(SecondBytes, LowTable, HighTable);
  const uint64_t Stops = ~(LacksBitsAvx2(First, StopClasses) | uint64_t{LacksBitsAvx2(Second, StopClasses)} << 32);
  const uint64_t NameStops = LacksBitsAvx2(First, NameClasses) | uint64_t{LacksBitsAvx2(Second, NameClasses)} << 32;
  const uint64_t Quotes = QuoteBitsAvx2(FirstBytes) | uint64_t{QuoteBitsAvx2(SecondBytes)} << 32;
  return {Stops, NameStops, Stops | Quotes};
}

// A byte is below 0x20 when the unsigned minimum of it and 0x1F is itself.
unsigned PrintEscapeBits(__m128i Block) {
  const __m128i Controls = _mm_cmpeq_epi8(_mm_min_epu8(Block, _mm_set1_epi8(0x1F)), Block);
  const __m128i Markup =
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(Block, _mm_set1_epi8('&')), _mm_cmpeq_epi8(Block, _mm_set1_epi8('<'))),
                   _mm_or_si128(_mm_cmpeq_epi8(Block, _mm_set1_epi8('>')), _mm_cmpeq_epi8(Block, _mm_set1_epi8('"'))));
  const __m128i Escapes = _mm_or_si128(_mm_or_si128(Controls, Markup), _mm_cmpeq_epi8(Block, _mm_set1_epi8('\'')));
  return static_cast<unsigned>(_mm_movemask_epi8(Escapes));
}

size_t PlainPrintLengthSse2(const char* p, size_t Size) {
  size_t Length = 0;
  for (; Length + 16 <= Size; Length += 16) {
    const __m128i Block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + Length));
    if (const unsigned Mask = PrintEscapeBits(Block)) return Length + __builtin_ctz(Mask);
  }
  return Length + PlainPrintLengthPortable(p + Length, Size - Length);
}

__attribute__((target("avx2"))) size_t PlainPrintLengthAvx2(const char* p, size_t Size) {
  size_t Length = 0;
  for (; Length + 32 <= Size; Length += 32) {
    const __m256i Block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + Length));
    const __m256i Controls = _mm256_cmpeq_epi8(_mm256_min_epu8(Block, _mm256_set1_epi8(0x1F)), Block);
    const __m256i Markup = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(Block, _mm256_set1_epi8('&')),
                                                           _mm256_cmpeq_epi8(Block, _mm256_set1_epi8('<'))),
                                           _mm256_or_si256(_mm256_cmpeq_epi8(Block, _mm256_set1_epi8('>')),
                                                           _mm256_cmpeq_epi8(Block, _mm256_set1_epi8('"'))));
    const __m256i Escapes =
        _mm256_or_si256(_mm256_or_si256(Controls, Markup), _mm256_cmpeq_epi8(Block, _mm256_set1_epi8('\'')));
    if (const int Mask = _mm256_movemask_epi8(Escapes)) return Length + __builtin_ctz(static_cast<unsigned>(Mask));
  }
  return Length + PlainPrintLengthSse2(p + Length, Size - Length);
}

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

#endif

}  // namespace

std::vector<ScanPath> SupportedScanPaths() {
  std::vector<ScanPath> Paths{ScanPath::Portable};
#if defined(__x86_64__)
  Paths.push_back(ScanPath::Sse2);
  if (HasAvx2()) Paths.push_back(ScanPath::Avx2);
#endif
  return Paths;
}

namespace {

const char* NameOf(ScanPath Path) {
  switch (Path) {
    case ScanPath::Sse2:
      return "sse2";
    case ScanPath::Avx2:
      return "avx2";
    default:
      return "portable";
  }
}

bool IsSupported(ScanPath Path) {
  static const std::vector<ScanPath> Supported = SupportedScanPaths();
  return std::find(Supported.begin(), Supported.end(), Path) != Supported.end();
}

// What Best stands for in this process: the widest way this processor supports,
// unless PARTDESC_SCAN_PATH names another it supports. The variable is for tests,
// which run whole programs once per way; it is read once.
ScanPath ChosenBest() {
  const char* Named = std::getenv("PARTDESC_SCAN_PATH");
  const std::string Name = Named ? Named : "";
  for (ScanPath Path : {ScanPath::Portable, ScanPath::Sse2, ScanPath::Avx2}) {
    if (Name == NameOf(Path) && IsSupported(Path)) return Path;
  }
  return SupportedScanPaths().back();
}

ScanPath Resolve(ScanPath Path) {
  static const ScanPath Best = ChosenBest();
  if (Path == ScanPath::Best) return Best;
  if (IsSupported(Path)) return Path;
  return ScanPath::Portable;
}

}  // namespace

const char* ScanPathName(ScanPath Path) { return NameOf(Resolve(Path)); }

Scanner ScannerFor(ScanPath Path) {
  switch (Resolve(Path)) {
#if defined(__x86_64__)
    case ScanPath::Sse2:
      return Scanner(FindStopSse2, FindTextStopSse2, BlockMasksSse2, true);
    case ScanPath::Avx2:
      return Scanner(FindStopAvx2, FindTextStopAvx2, BlockMasksAvx2, true);
#endif
    default:
      return Scanner(FindStopPortable, FindTextStopPortable, BlockMasksPortable, false);
  }
}

PlainPrintLengthFunction PlainPrintLengthFor(ScanPath Path) {
  switch (Resolve(Path)) {
#if defined(__x86_64__)
    case ScanPath::Sse2:
      return PlainPrintLengthSse2;
    case ScanPath::Avx2:
      return PlainPrintLengthAvx2;
#endif
    default:
      return PlainPrintLengthPortable;
  }
}
