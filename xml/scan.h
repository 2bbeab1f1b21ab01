// xml/scan.h: finding the next byte that matters in a NUL-terminated buffer,
// sixteen or thirty-two bytes at a time where the processor can, and the masks of
// 64-byte blocks that the fast checker reads texts and names from. Internal to xml/: only the
// reader, the printer and the scan test include it, so no other source sees the intrinsics.
#pragma once

#include "xml/scan_path.h"

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

/// Scans read whole blocks, so this many bytes after a buffer's terminating
/// NUL must be readable.
constexpr size_t ScanOverread = 64;

/// What a block scan finds in the 64 bytes from p, bit i standing for p[i]:
/// Stops marks the bytes where a plain text stops ("<", "&" or NUL), NameStops
/// those that cannot continue a name (IsXMLNameByte), ValueStops the stops and
/// the quotes of both kinds.
struct BlockMasks {
  uint64_t Stops;
  uint64_t NameStops;
  uint64_t ValueStops;
};

/// The masks of the 64 bytes at p, which lie in a buffer padded as
/// ScanOverread says.
using BlockMasksFunction = BlockMasks (*)(const char* p);

/// Returns the first byte from p on that is A, B or NUL; p must lie in a
/// NUL-terminated buffer padded as ScanOverread says.
using FindStopFunction = const char* (*)(const char* p, char A, char B);

/// Returns the first byte from p on where a text stops or changes: white
/// space (blank, tab, line feed, vertical tab, form feed, carriage return),
/// "<", "&" or NUL; p as for FindStopFunction.
using FindTextStopFunction = const char* (*)(const char* p);

#if defined(__x86_64__)
/// One bit for each of the sixteen bytes at p that is A, B or NUL.
inline unsigned StopBits(const char* p, char A, char B) {
  const __m128i Block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i Stops =
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(Block, _mm_set1_epi8(A)), _mm_cmpeq_epi8(Block, _mm_set1_epi8(B))),
                   _mm_cmpeq_epi8(Block, _mm_setzero_si128()));
  return static_cast<unsigned>(_mm_movemask_epi8(Stops));
}

/// One bit for each of the sixteen bytes at p where a text stops or changes.
inline unsigned TextStopBits(const char* p) {
  const __m128i Block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i Controls =
      _mm_and_si128(_mm_cmpgt_epi8(Block, _mm_set1_epi8('\t' - 1)), _mm_cmplt_epi8(Block, _mm_set1_epi8('\r' + 1)));
  const __m128i Marks =
      _mm_or_si128(_mm_cmpeq_epi8(Block, _mm_set1_epi8('<')), _mm_cmpeq_epi8(Block, _mm_set1_epi8('&')));
  const __m128i Blanks =
      _mm_or_si128(_mm_cmpeq_epi8(Block, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(Block, _mm_setzero_si128()));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(Controls, Marks), Blanks)));
}
#endif

/// The scans the loader makes. Most runs in markup are short, so where
/// vector instructions serve, the first sixteen bytes are looked at in line
/// and only a longer run costs a call.
class Scanner {
 public:
  Scanner(ScanPath Path, FindStopFunction Far, FindTextStopFunction FarText, BlockMasksFunction BlockScan)
      : Path_(Path), Far_(Far), FarText_(FarText), Masks_(BlockScan) {}

  /// The way these scans take: Portable, Sse2 or Avx2.
  ScanPath Path() const { return Path_; }

  /// The masks of the 64 bytes from p, as xml/block_masks.h makes them for Path.
  BlockMasks Masks(const char* p) const { return Masks_(p); }

  /// The first byte from p on that is A, B or NUL.
  const char* FindStop(const char* p, char A, char B) const {
#if defined(__x86_64__)
    if (InLine()) {
      if (const unsigned Mask = StopBits(p, A, B)) return p + __builtin_ctz(Mask);
      p += 16;
    }
#endif
    return Far_(p, A, B);
  }

  /// The first byte from p on where a text stops or changes.
  const char* FindTextStop(const char* p) const {
#if defined(__x86_64__)
    if (InLine()) {
      if (const unsigned Mask = TextStopBits(p)) return p + __builtin_ctz(Mask);
      p += 16;
    }
#endif
    return FarText_(p);
  }

 private:
  // Whether the first sixteen bytes are looked at in line.
  bool InLine() const { return Path_ != ScanPath::Portable; }

  ScanPath Path_;
  FindStopFunction Far_;
  FindTextStopFunction FarText_;
  BlockMasksFunction Masks_;
};

/// The scans for Path; a way this processor does not support falls back to Portable.
Scanner ScannerFor(ScanPath Path);

/// How many of the Size bytes at p, from the first on, are printed as they
/// are: none below 0x20 and none of & < > " '. Reads those Size bytes only,
/// so needs no padding.
using PlainPrintLengthFunction = size_t (*)(const char* p, size_t Size);

/// The scan for Path; a way this processor does not support falls back to Portable.
PlainPrintLengthFunction PlainPrintLengthFor(ScanPath Path);
