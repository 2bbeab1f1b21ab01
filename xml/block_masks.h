// xml/block_masks.h: the masks of a 64-byte block, one function per instruction set. The scans
// hand them out by pointer (Scanner::Masks); the fast checker calls them directly, so that each of
// its loops has its block scan in line. Internal to xml/, as xml/scan.h is.
#pragma once

#include "xml/byte_classes.h"
#include "xml/names.h"
#include "xml/scan.h"

#include <array>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

inline constexpr std::array<bool, 256> PlainTextStops = ByteTable<IsPlainTextStop>();
inline constexpr std::array<bool, 256> PlainValueStops = ByteTable<IsPlainValueStop>();
inline constexpr std::array<bool, 256> NameBytes = ByteTable<IsXMLNameByte>();

/// The reference the vector paths are tested against; the fast checker itself
/// finds stops byte by byte where there are no vector instructions.
inline BlockMasks BlockMasksPortable(const char* p) {
  BlockMasks Masks{0, 0, 0};
  for (unsigned i = 0; i < 64; ++i) {
    const unsigned char c = static_cast<unsigned char>(p[i]);
    Masks.Stops |= static_cast<uint64_t>(PlainTextStops[c]) << i;
    Masks.NameStops |= static_cast<uint64_t>(!NameBytes[c]) << i;
    Masks.ValueStops |= static_cast<uint64_t>(PlainValueStops[c]) << i;
  }
  return Masks;
}

#if defined(__x86_64__)

// The name bytes of Block: letters (folded to lower case), "_", 0x7F and up
// (negative as signed bytes), and 0x2D to 0x3A ("-", ".", the digits, ":")
// but for "/".
inline unsigned NameByteBits(__m128i Block) {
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

/// SSE2 is part of x86-64, so this path needs no check.
inline BlockMasks BlockMasksSse2(const char* p) {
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
alignas(16) inline constexpr unsigned char LowNibbleClasses[16] = {0x74, 0x78, 0x78, 0x78, 0x78, 0x78, 0x7A, 0x78,
                                                                   0x78, 0x78, 0x78, 0x28, 0x29, 0xA8, 0xA8, 0x38};
alignas(16) inline constexpr unsigned char HighNibbleClasses[16] = {0x04, 0x00, 0x82, 0x41, 0x08, 0x10, 0x08, 0x10,
                                                                    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20};
inline constexpr char StopClasses = 0x07;
inline constexpr char NameClasses = static_cast<char>(0xF8);

inline __attribute__((target("avx2"))) __m256i ClassesAvx2(__m256i Block, __m256i LowTable, __m256i HighTable) {
  const __m256i Nibble = _mm256_set1_epi8(0x0F);
  const __m256i Low = _mm256_shuffle_epi8(LowTable, _mm256_and_si256(Block, Nibble));
  const __m256i High = _mm256_shuffle_epi8(HighTable, _mm256_and_si256(_mm256_srli_epi16(Block, 4), Nibble));
  return _mm256_and_si256(Low, High);
}

// One bit for each byte of Classes that has none of the classes in Mask.
inline __attribute__((target("avx2"))) uint32_t LacksBitsAvx2(__m256i Classes, char Mask) {
  const __m256i Lacks = _mm256_cmpeq_epi8(_mm256_and_si256(Classes, _mm256_set1_epi8(Mask)), _mm256_setzero_si256());
  return static_cast<uint32_t>(_mm256_movemask_epi8(Lacks));
}

inline __attribute__((target("avx2"))) uint32_t QuoteBitsAvx2(__m256i Block) {
  const __m256i Quotes = _mm256_or_si256(_mm256_cmpeq_epi8(Block, _mm256_set1_epi8('"')),
                                         _mm256_cmpeq_epi8(Block, _mm256_set1_epi8('\'')));
  return static_cast<uint32_t>(_mm256_movemask_epi8(Quotes));
}

/// For a processor that has AVX2.
inline __attribute__((target("avx2"))) BlockMasks BlockMasksAvx2(const char* p) {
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

#endif
