// bench/scan_floor.cpp: the scan floor, the read floor plus one pass over each file that finds
// every "<", ">" and "&", 32 bytes at a time with AVX2 where the processor has it, else 16 with
// SSE2 (a byte at a time off x86), and counts them. Usage: scan_floor DIR
#include "bench/read_files.h"

#include <cstdio>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SCAN_FLOOR_X86 1
#endif

namespace {

// The structural bytes in a tail shorter than a vector, one at a time.
size_t CountTail(const char* p, const char* End) {
  size_t Count = 0;
  for (; p < End; ++p) Count += *p == '<' || *p == '>' || *p == '&';
  return Count;
}

#ifdef SCAN_FLOOR_X86
__attribute__((target("avx2"))) size_t CountAvx2(const char* p, size_t Size) {
  const char* const End = p + Size;
  const __m256i Open = _mm256_set1_epi8('<'), Close = _mm256_set1_epi8('>'), Amp = _mm256_set1_epi8('&');
  size_t Count = 0;
  for (; End - p >= 32; p += 32) {
    const __m256i Bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i Hits =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(Bytes, Open), _mm256_cmpeq_epi8(Bytes, Close)),
                        _mm256_cmpeq_epi8(Bytes, Amp));
    Count += static_cast<size_t>(__builtin_popcount(static_cast<unsigned>(_mm256_movemask_epi8(Hits))));
  }
  return Count + CountTail(p, End);
}

size_t CountSse2(const char* p, size_t Size) {
  const char* const End = p + Size;
  const __m128i Open = _mm_set1_epi8('<'), Close = _mm_set1_epi8('>'), Amp = _mm_set1_epi8('&');
  size_t Count = 0;
  for (; End - p >= 16; p += 16) {
    const __m128i Bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i Hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(Bytes, Open), _mm_cmpeq_epi8(Bytes, Close)),
                                      _mm_cmpeq_epi8(Bytes, Amp));
    Count += static_cast<size_t>(__builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(Hits))));
  }
  return Count + CountTail(p, End);
}

size_t CountStructural(const char* Bytes, size_t Size) {
  static const bool Avx2 = __builtin_cpu_supports("avx2");
  return Avx2 ? CountAvx2(Bytes, Size) : CountSse2(Bytes, Size);
}
#else
size_t CountStructural(const char* Bytes, size_t Size) { return CountTail(Bytes, Bytes + Size); }
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  size_t Structural = 0;
  const bool Read = ReadEveryFile(
      argv[1], [&Structural](const char* Bytes, size_t Size) { Structural += CountStructural(Bytes, Size); });
  std::printf("%zu\n", Structural);
  return Read ? 0 : 1;
}
