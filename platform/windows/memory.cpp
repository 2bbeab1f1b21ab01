// platform/windows/memory.cpp: VirtualAlloc, the C runtime's heap, GlobalMemoryStatusEx.
#include "platform/memory.h"
#include "platform/windows/calls.h"

#include <malloc.h>

#include <algorithm>
#include <cstring>

namespace platform {

char* MapRegion(size_t Size) {
  if (Size > SIZE_MAX - RegionAlignment) return nullptr;
  // Windows maps at 64 KB boundaries: a larger range is reserved to find an
  // aligned address in, given back, and taken again there. Another thread
  // may take it meanwhile, so this is tried a few times.
  for (int Attempt = 0; Attempt < 8; ++Attempt) {
    void* const Probe = VirtualAlloc(nullptr, Size + RegionAlignment, MEM_RESERVE, PAGE_NOACCESS);
    if (!Probe) break;
    const uintptr_t Start = reinterpret_cast<uintptr_t>(Probe);
    void* const Aligned = reinterpret_cast<void*>((Start + RegionAlignment - 1) / RegionAlignment * RegionAlignment);
    VirtualFree(Probe, 0, MEM_RELEASE);
    if (void* const Region = calls::MapMemory(Size, Aligned)) return static_cast<char*>(Region);
    if (GetLastError() == ERROR_NOT_ENOUGH_MEMORY) return nullptr;
  }
  return nullptr;
}

char* GrowRegion(char* Region, size_t Size, size_t NewSize) {
  // No system call moves a mapping on Windows: the bytes are copied.
  char* const Grown = MapRegion(NewSize);
  if (!Grown) return nullptr;
  std::memcpy(Grown, Region, Size);
  UnmapRegion(Region, Size);
  return Grown;
}

void UnmapRegion(char* Region, size_t) { VirtualFree(Region, 0, MEM_RELEASE); }

void TrimFreeMemory() { _heapmin(); }

// The C runtime's heap keeps what is freed as it sees fit.
void KeepFreedMemory(size_t, size_t) {}

uint64_t MemoryProcessMayUse() {
  MEMORYSTATUSEX Status;
  Status.dwLength = sizeof Status;
  if (!GlobalMemoryStatusEx(&Status)) return uint64_t{1} << 32;
  return std::min<uint64_t>(Status.ullTotalPhys, Status.ullTotalVirtual);
}

}  // namespace platform
