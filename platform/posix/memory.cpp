// platform/posix/memory.cpp: mmap, mremap, madvise, malloc_trim, mallopt, getrlimit.
#include "platform/memory.h"
#include "platform/posix/calls.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace platform {

char* MapRegion(size_t Size) {
  // A region more is mapped, and what lies outside the boundaries given back.
  if (Size > SIZE_MAX - RegionAlignment) return nullptr;
  const size_t Length = Size + RegionAlignment;
  void* const Mapped = calls::MapAnonymous(Length);
  if (Mapped == MAP_FAILED) return nullptr;
  char* const Start = static_cast<char*>(Mapped);
  char* const End = Start + Length;
  char* const Aligned =
      Start + (RegionAlignment - reinterpret_cast<uintptr_t>(Start) % RegionAlignment) % RegionAlignment;
  if (Aligned > Start) munmap(Start, static_cast<size_t>(Aligned - Start));
  if (Aligned + Size < End) munmap(Aligned + Size, static_cast<size_t>(End - Aligned - Size));
  // Without transparent huge pages this fails, and the bytes are served in
  // small pages like any others.
  madvise(Aligned, Size, MADV_HUGEPAGE);
  return Aligned;
}

char* GrowRegion(char* Region, size_t Size, size_t NewSize) {
  // Grown where it lies when the addresses after it are free, else moved;
  // either way the system never holds the old and the new size at once.
  void* const Moved = calls::Remap(Region, Size, NewSize);
  if (Moved == MAP_FAILED) return nullptr;
  madvise(Moved, NewSize, MADV_HUGEPAGE);
  return static_cast<char*>(Moved);
}

void UnmapRegion(char* Region, size_t Size) { munmap(Region, Size); }

void TrimFreeMemory() { malloc_trim(0); }

void KeepFreedMemory(size_t MappedApart, size_t KeptFree) {
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(MappedApart));
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(KeptFree));
}

uint64_t MemoryProcessMayUse() {
  uint64_t Memory = static_cast<uint64_t>(sysconf(_SC_PHYS_PAGES)) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  for (int Resource : {RLIMIT_AS, RLIMIT_DATA}) {
    struct rlimit Limit;
    if (getrlimit(Resource, &Limit) == 0 && Limit.rlim_cur != RLIM_INFINITY) {
      Memory = std::min<uint64_t>(Memory, Limit.rlim_cur);
    }
  }
  return Memory;
}

}  // namespace platform
