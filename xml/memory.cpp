// xml/memory.cpp: where pugixml documents take their memory from.
#include "xml/memory.h"

#include <pugixml.hpp>
#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace {

constexpr size_t RegionSize = size_t{2} << 20;

// Every block starts with a header saying where it came from, so that a free
// needs no search and no lock for memory that malloc gave.
constexpr size_t HeaderSize = 16;
constexpr unsigned char FromMalloc = 0;
constexpr unsigned char FromPool = 1;
constexpr size_t SlotSize = HeaderSize + DocumentPageSize;

class PagePool {
 public:
  // The header of a free slot, or null when none can be had.
  char* Take() {
    const std::lock_guard<std::mutex> Lock(Mutex_);
    char* Slot = Free_;
    if (Slot) {
      ASAN_UNPOISON_MEMORY_REGION(Slot, SlotSize);
      Free_ = NextFree(Slot);
    } else {
      Slot = Carve();
    }
    if (Slot) ++InUse_;
    return Slot;
  }

  void Give(char* Slot) {
    const std::lock_guard<std::mutex> Lock(Mutex_);
    NextFree(Slot) = Free_;
    Free_ = Slot;
    --InUse_;
    ASAN_POISON_MEMORY_REGION(Slot, SlotSize);
  }

  size_t InUse() {
    const std::lock_guard<std::mutex> Lock(Mutex_);
    return InUse_;
  }

 private:
  // A free slot holds the next free one where its page would be.
  static char*& NextFree(char* Slot) { return *reinterpret_cast<char**>(Slot + HeaderSize); }

  char* Carve() {
    if (static_cast<size_t>(End_ - Next_) < SlotSize && !NewRegion()) return nullptr;
    char* const Slot = Next_;
    Next_ += SlotSize;
    return Slot;
  }

  // Maps twice the size and keeps the aligned middle: a huge page backs only
  // a region that starts on a 2 MB boundary.
  bool NewRegion() {
    void* const Mapped = mmap(nullptr, 2 * RegionSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (Mapped == MAP_FAILED) return false;
    char* const Start = static_cast<char*>(Mapped);
    const uintptr_t Address = reinterpret_cast<uintptr_t>(Start);
    char* const Region = Start + ((RegionSize - Address % RegionSize) % RegionSize);
    if (Region > Start) munmap(Start, static_cast<size_t>(Region - Start));
    char* const Tail = Region + RegionSize;
    if (Tail < Start + 2 * RegionSize) munmap(Tail, static_cast<size_t>(Start + 2 * RegionSize - Tail));
    // Without transparent huge pages this fails, and the region is served
    // in small pages like any other memory.
    madvise(Region, RegionSize, MADV_HUGEPAGE);
    Next_ = Region;
    End_ = Tail;
    return true;
  }

  std::mutex Mutex_;
  char* Free_ = nullptr;
  char* Next_ = nullptr;
  char* End_ = nullptr;
  size_t InUse_ = 0;
};

// Never destroyed: pugixml may free a page while static objects are being
// destroyed at exit.
PagePool& Pool() {
  static PagePool* const Instance = new PagePool;
  return *Instance;
}

void* Allocate(size_t Size) {
  char* Block = Size == DocumentPageSize ? Pool().Take() : nullptr;
  if (Block) {
    Block[0] = static_cast<char>(FromPool);
  } else {
    if (Size > SIZE_MAX - HeaderSize) return nullptr;
    Block = static_cast<char*>(std::malloc(HeaderSize + Size));
    if (!Block) return nullptr;
    Block[0] = static_cast<char>(FromMalloc);
  }
  return Block + HeaderSize;
}

void Deallocate(void* Memory) {
  if (!Memory) return;
  char* const Block = static_cast<char*>(Memory) - HeaderSize;
  if (static_cast<unsigned char>(Block[0]) == FromPool) {
    Pool().Give(Block);
  } else {
    std::free(Block);
  }
}

}  // namespace

void UseDocumentMemory() {
  Pool();
  pugi::set_memory_management_functions(Allocate, Deallocate);
}

size_t DocumentPagesInUse() { return Pool().InUse(); }
