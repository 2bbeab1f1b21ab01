// platform/memory.h: large regions of memory, trimming, and the memory a process may use.
#pragma once

#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#else
// A compiler without the sanitizers' headers builds nothing that runs under AddressSanitizer.
#define ASAN_POISON_MEMORY_REGION(Address, Size) ((void)(Address), (void)(Size))
#define ASAN_UNPOISON_MEMORY_REGION(Address, Size) ((void)(Address), (void)(Size))
#endif

#include <cstddef>
#include <cstdint>

namespace platform {

/// The size regions are aligned to and rounded up to: a huge page, which the
/// system backs whole only where a region spans it.
constexpr size_t RegionAlignment = size_t{2} << 20;

/// A region of Size bytes (a multiple of RegionAlignment) on a RegionAlignment
/// boundary, which the system is asked to back with huge pages; null when it
/// has no memory.
char* MapRegion(size_t Size);

/// The region of Size bytes MapRegion gave, now NewSize bytes (both multiples
/// of RegionAlignment, NewSize the larger), with the same bytes, moved without
/// being copied where the system can; null, the region staying as it was, when
/// there is no room.
char* GrowRegion(char* Region, size_t Size, size_t NewSize);

/// Gives back a region of Size bytes MapRegion or GrowRegion gave.
void UnmapRegion(char* Region, size_t Size);

/// Gives the system back the memory malloc holds free.
void TrimFreeMemory();

/// Has malloc keep what is freed for the next request rather than give it
/// back and take it afresh, up to blocks of MappedApart bytes, which it maps
/// apart; call before any thread starts.
void KeepFreedMemory(size_t MappedApart, size_t KeptFree);

/// Marks Size bytes at Address as not to be used until unpoisoned, and as
/// usable again, for AddressSanitizer in a build made with it; nothing otherwise.
inline void PoisonMemory(const void* Address, size_t Size) { ASAN_POISON_MEMORY_REGION(Address, Size); }
inline void UnpoisonMemory(const void* Address, size_t Size) { ASAN_UNPOISON_MEMORY_REGION(Address, Size); }

/// The memory this process may use: the physical memory, or less where a
/// limit on the address space or data says so.
uint64_t MemoryProcessMayUse();

}  // namespace platform
