// platform/memory.h: large regions of memory, trimming, and the memory a process may use.
#pragma once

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

/// The memory this process may use: the physical memory, or less where a
/// limit on the address space or data says so.
uint64_t MemoryProcessMayUse();

}  // namespace platform
