// xml/scan.h: finding the next byte that matters in a NUL-terminated buffer,
// sixteen or thirty-two bytes at a time where the processor can.
#pragma once

#include <cstddef>
#include <vector>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

/// A way to scan. Best is the widest one this processor supports; the others
/// name one way, so that tests can run each and compare.
enum class ScanPath { Best, Portable, Sse2, Avx2 };

/// The ways this processor supports, Portable first.
std::vector<ScanPath> SupportedScanPaths();

/// "portable", "sse2" or "avx2"; Best as the way it stands for here.
const char* ScanPathName(ScanPath Path);

/// Scans read whole blocks, so this many bytes after a buffer's terminating
/// NUL must be readable.
constexpr size_t ScanOverread = 32;

/// Returns the first byte from p on that is A, B or NUL; p must lie in a
/// NUL-terminated buffer padded as ScanOverread says.
using FindStopFunction = const char* (*)(const char* p, char A, char B);

/// A scan for the next A, B or NUL. Most runs in markup are short, so where
/// vector instructions serve, the first sixteen bytes are looked at in line
/// and only a longer run costs a call.
class StopFinder {
 public:
  StopFinder(FindStopFunction Far, bool InLine) : Far_(Far), InLine_(InLine) {}

  const char* operator()(const char* p, char A, char B) const {
#if defined(__x86_64__)
    if (InLine_) {
      const __m128i Block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i Stops =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(Block, _mm_set1_epi8(A)), _mm_cmpeq_epi8(Block, _mm_set1_epi8(B))),
                       _mm_cmpeq_epi8(Block, _mm_setzero_si128()));
      if (const int Mask = _mm_movemask_epi8(Stops)) return p + __builtin_ctz(static_cast<unsigned>(Mask));
      p += 16;
    }
#endif
    return Far_(p, A, B);
  }

 private:
  FindStopFunction Far_;
  bool InLine_;
};

/// The scan for Path; a way this processor does not support falls back to Portable.
StopFinder StopFinderFor(ScanPath Path);
