// xml/bits.h: the compiler's bit and cache intrinsics the portable code uses, in one place.
#pragma once

#include <cstdint>

/// The index of the lowest bit set in Bits, which must not be 0.
inline unsigned LowestSetBit(uint64_t Bits) { return static_cast<unsigned>(__builtin_ctzll(Bits)); }

/// Asks for the cache line at Address to be fetched for reading; only a hint.
inline void PrefetchForReading(const void* Address) { __builtin_prefetch(Address); }
