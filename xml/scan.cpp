// xml/scan.cpp: the scans, one per instruction set, chosen at run time.
#include "xml/scan.h"

#include "xml/block_masks.h"
#include "xml/byte_classes.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Finds where plain text stops: at one of two given bytes or NUL, at a byte that ends or changes a
// text, or at one that must be escaped in print. Each scan exists byte by byte and, on x86-64, in
// blocks of 16 and 32 bytes. ScannerFor and PlainPrintLengthFor hand out the functions for a
// ScanPath, and both go through Resolve, which settles the choice against what the processor
// supports. The two stop scans take no length and rely on a terminating NUL, while the print scan
// is bounded by its Size.
const char* FindStopPortable(const char* p, char A, char B) {
  while (*p != A && *p != B && *p) ++p;
  return p;
}

constexpr std::array<bool, 256> TextStops = ByteTable<IsTextStop>();

// The loop has no test for NUL of its own: the table must count NUL as a stop, or the scan would
// leave the buffer.
const char* FindTextStopPortable(const char* p) {
  while (!TextStops[static_cast<unsigned char>(*p)]) ++p;
  return p;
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
    // Bit i of the mask stands for byte i of the block, so the lowest set bit is the first stop: a
    // mask of 0x28 gives p + 3. The test for zero must come first, as __builtin_ctz is undefined
    // for 0.
    if (const unsigned Mask = StopBits(p, A, B)) return p + __builtin_ctz(Mask);
  }
}

const char* FindTextStopSse2(const char* p) {
  for (;; p += 16) {
    if (const unsigned Mask = TextStopBits(p)) return p + __builtin_ctz(Mask);
  }
}

// Blocks are loaded whole, so up to 31 bytes after the terminating NUL are read. The buffer must
// be padded for that.
__attribute__((target("avx2"))) const char* FindStopAvx2(const char* p, char A, char B) {
  const __m256i MatchA = _mm256_set1_epi8(A);
  const __m256i MatchB = _mm256_set1_epi8(B);
  // Matching NUL as well is what ends the loop when neither A nor B occurs.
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
    // Tab to carriage return, 9 to 13, as one range: greater than 8 and less than 14. The
    // comparison is signed, so bytes from 0x80 up count as negative, fail the first half and stay
    // plain.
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

// A byte is below 0x20 when the unsigned minimum of it and 0x1F is itself.
unsigned PrintEscapeBits(__m128i Block) {
  // The minimum has to be unsigned: 0xC3 gives 0x1F, which differs from it, so bytes of UTF-8
  // sequences are not taken for controls.
  const __m128i Controls = _mm_cmpeq_epi8(_mm_min_epu8(Block, _mm_set1_epi8(0x1F)), Block);
  const __m128i Markup =
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(Block, _mm_set1_epi8('&')), _mm_cmpeq_epi8(Block, _mm_set1_epi8('<'))),
                   _mm_or_si128(_mm_cmpeq_epi8(Block, _mm_set1_epi8('>')), _mm_cmpeq_epi8(Block, _mm_set1_epi8('"'))));
  const __m128i Escapes = _mm_or_si128(_mm_or_si128(Controls, Markup), _mm_cmpeq_epi8(Block, _mm_set1_epi8('\'')));
  return static_cast<unsigned>(_mm_movemask_epi8(Escapes));
}

size_t PlainPrintLengthSse2(const char* p, size_t Size) {
  size_t Length = 0;
  // A block is loaded if it lies wholly within Size, so this scan needs neither padding nor a NUL
  // after the text.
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
  // The remainder is under 32 bytes and goes to the narrower scans. With Size 57 and nothing to
  // escape, 32 bytes are checked here, 16 by SSE2 and the last 9 one at a time.
  return Length + PlainPrintLengthSse2(p + Length, Size - Length);
}

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

#endif

}  // namespace

// Ordered from narrowest to widest and never empty: ChosenBest takes the last entry as the widest.
std::vector<ScanPath> SupportedScanPaths() {
  std::vector<ScanPath> Paths{ScanPath::Portable};
#if defined(__x86_64__)
  Paths.push_back(ScanPath::Sse2);
  if (HasAvx2()) Paths.push_back(ScanPath::Avx2);
#endif
  return Paths;
}

namespace {

// Best has no name of its own and would come out as "portable", so callers resolve it first.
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
  // Reached when the name matches no way, or one this processor lacks.
  return SupportedScanPaths().back();
}

ScanPath Resolve(ScanPath Path) {
  static const ScanPath Best = ChosenBest();
  // Best must be handled before the check below: it is not in the supported list and would end up
  // as Portable.
  if (Path == ScanPath::Best) return Best;
  if (IsSupported(Path)) return Path;
  // An unsupported way is replaced, not reported; ScanPathName tells which one really runs.
  return ScanPath::Portable;
}

}  // namespace

const char* ScanPathName(ScanPath Path) { return NameOf(Resolve(Path)); }

// The Scanner carries the resolved path, never Best.
Scanner ScannerFor(ScanPath Path) {
  switch (Resolve(Path)) {
#if defined(__x86_64__)
    case ScanPath::Sse2:
      return Scanner(ScanPath::Sse2, FindStopSse2, FindTextStopSse2, BlockMasksSse2);
    case ScanPath::Avx2:
      return Scanner(ScanPath::Avx2, FindStopAvx2, FindTextStopAvx2, BlockMasksAvx2);
#endif
    default:
      return Scanner(ScanPath::Portable, FindStopPortable, FindTextStopPortable, BlockMasksPortable);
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
