// xml/memory.cpp: where pugixml documents and large buffers take their memory from.
#include "xml/memory.h"

#include "platform/memory.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

// The size of a huge page. The system backs with huge pages only the ones
// that lie wholly in a region, so regions start on this boundary and span
// whole ones.
constexpr size_t HugePageSize = platform::RegionAlignment;

size_t WholeHugePages(size_t Size) { return (Size + HugePageSize - 1) / HugePageSize * HugePageSize; }

// Every block pugixml is given starts with a header saying where it came
// from, so that a free needs no search and no lock for memory malloc gave.
constexpr size_t HeaderSize = 16;
constexpr unsigned char FromMalloc = 0;
constexpr unsigned char FromPool = 1;
constexpr unsigned char FromMap = 2;  // the mapped length follows the tag
constexpr size_t SlotSize = HeaderSize + DocumentPageSize;

class PagePool {
 public:
  // The header of a free slot, or null when none can be had.
  char* Take() {
    const std::lock_guard<std::mutex> Lock(Mutex_);
    char* Slot = Free_;
    if (Slot) {
      platform::UnpoisonMemory(Slot, SlotSize);
      Free_ = NextFree(Slot);
    } else {
      Slot = Carve();
    }
    if (Slot) {
      ++InUse_;
      ++RegionInUse_.find(RegionOf(Slot))->second;
    }
    return Slot;
  }

  void Give(char* Slot) {
    const std::lock_guard<std::mutex> Lock(Mutex_);
    NextFree(Slot) = Free_;
    Free_ = Slot;
    --InUse_;
    --RegionInUse_.find(RegionOf(Slot))->second;
    platform::PoisonMemory(Slot, SlotSize);
  }

  // Unmaps every region none of whose slots is in use, but the one slots are
  // carved from: the slots of the others leave the free list first.
  void ReleaseFree() {
    const std::lock_guard<std::mutex> Lock(Mutex_);
    // The free list is built anew from the slots that stay; a slot is read
    // only while it is not poisoned.
    char* Kept = nullptr;
    for (char* Slot = Free_; Slot;) {
      platform::UnpoisonMemory(Slot, SlotSize);
      char* const Next = NextFree(Slot);
      if (!IsReleasable(RegionOf(Slot))) {
        NextFree(Slot) = Kept;
        Kept = Slot;
        platform::PoisonMemory(Slot, SlotSize);
      }
      Slot = Next;
    }
    Free_ = Kept;
    for (auto Region = RegionInUse_.begin(); Region != RegionInUse_.end();) {
      if (IsReleasable(Region->first)) {
        // Addresses given back may be mapped again for anything.
        platform::UnpoisonMemory(Region->first, HugePageSize);
        platform::UnmapRegion(Region->first, HugePageSize);
        Region = RegionInUse_.erase(Region);
      } else {
        ++Region;
      }
    }
  }

  size_t InUse() {
    const std::lock_guard<std::mutex> Lock(Mutex_);
    return InUse_;
  }

 private:
  // A free slot holds the next free one where its page would be.
  static char*& NextFree(char* Slot) { return *reinterpret_cast<char**>(Slot + HeaderSize); }

  // Regions are mapped on their own boundary, so a slot's is found by rounding down.
  static char* RegionOf(char* Slot) { return Slot - reinterpret_cast<uintptr_t>(Slot) % HugePageSize; }

  bool IsReleasable(char* Region) const { return Region != End_ - HugePageSize && RegionInUse_.at(Region) == 0; }

  char* Carve() {
    if (static_cast<size_t>(End_ - Next_) < SlotSize) {
      char* const Region = platform::MapRegion(HugePageSize);
      if (!Region) return nullptr;
      try {
        RegionInUse_.emplace(Region, 0);
      } catch (const std::bad_alloc&) {
        platform::UnmapRegion(Region, HugePageSize);
        return nullptr;
      }
      Next_ = Region;
      End_ = Region + HugePageSize;
    }
    char* const Slot = Next_;
    Next_ += SlotSize;
    return Slot;
  }

  std::mutex Mutex_;
  char* Free_ = nullptr;
  char* Next_ = nullptr;
  char* End_ = nullptr;
  size_t InUse_ = 0;
  std::unordered_map<char*, size_t> RegionInUse_;  // slots in use, by region
};

// Never destroyed: pugixml may free a page while static objects are being
// destroyed at exit.
PagePool& Pool() {
  // Made in place, so that making it needs no memory that could run out.
  alignas(PagePool) static unsigned char Room[sizeof(PagePool)];
  static PagePool* const Instance = new (Room) PagePool;
  return *Instance;
}

// The block's length sits in the header, beside the tag.
size_t& BlockLength(char* Block) { return *reinterpret_cast<size_t*>(Block + sizeof(size_t)); }

// What documents hold of the blocks this thread took, less those it gave
// back: a load's document is what it adds.
thread_local int64_t ThreadDocumentBytes = 0;
thread_local int64_t ThreadDocumentPeak = 0;  // the most ThreadDocumentBytes was since the mark was last set

char* AllocateBlock(size_t Size) {
  if (Size == DocumentPageSize) {
    if (char* const Block = Pool().Take()) {
      Block[0] = static_cast<char>(FromPool);
      BlockLength(Block) = SlotSize;
      return Block;
    }
  }
  if (Size > SIZE_MAX - HeaderSize) return nullptr;
  const size_t Length = HeaderSize + Size;
  if (Size >= LargeBlockSize) {
    char* const Block = MapBytes(Length);
    if (!Block) return nullptr;
    Block[0] = static_cast<char>(FromMap);
    BlockLength(Block) = Length;
    return Block;
  }
  char* const Block = static_cast<char*>(std::malloc(Length));
  if (!Block) return nullptr;
  Block[0] = static_cast<char>(FromMalloc);
  BlockLength(Block) = Length;
  return Block;
}

// Memory running out throws, so that no caller can take a node or a string
// that was never made for one that is merely empty; pugixml lets the
// exception through and leaves the document as it was.
void* Allocate(size_t Size) {
  char* const Block = AllocateBlock(Size);
  if (!Block) throw std::bad_alloc();
  ThreadDocumentBytes += static_cast<int64_t>(BlockLength(Block));
  ThreadDocumentPeak = std::max(ThreadDocumentPeak, ThreadDocumentBytes);
  return Block + HeaderSize;
}

void Deallocate(void* Memory) {
  if (!Memory) return;
  char* const Block = static_cast<char*>(Memory) - HeaderSize;
  ThreadDocumentBytes -= static_cast<int64_t>(BlockLength(Block));
  switch (static_cast<unsigned char>(Block[0])) {
    case FromPool:
      Pool().Give(Block);
      break;
    case FromMap:
      UnmapBytes(Block, BlockLength(Block));
      break;
    default:
      std::free(Block);
  }
}

}  // namespace

void UseDocumentMemory() {
  Pool();
  pugi::set_memory_management_functions(Allocate, Deallocate);
}

size_t DocumentPagesInUse() { return Pool().InUse(); }

int64_t DocumentBytesOfThread() { return ThreadDocumentBytes; }

int64_t DocumentPeakOfThread() { return ThreadDocumentPeak; }

void MarkDocumentPeakOfThread() { ThreadDocumentPeak = ThreadDocumentBytes; }

void ReleaseFreeMemory() {
  Pool().ReleaseFree();
  platform::TrimFreeMemory();
}

char* MapBytes(size_t Size) {
  return Size > SIZE_MAX - 2 * HugePageSize ? nullptr : platform::MapRegion(WholeHugePages(Size));
}

char* RemapBytes(char* Bytes, size_t Size, size_t NewSize) {
  const size_t Mapped = WholeHugePages(Size);
  if (NewSize > SIZE_MAX - 2 * HugePageSize) return nullptr;
  const size_t NewMapped = WholeHugePages(NewSize);
  if (NewMapped <= Mapped) return Bytes;
  return platform::GrowRegion(Bytes, Mapped, NewMapped);
}

void UnmapBytes(char* Bytes, size_t Size) { platform::UnmapRegion(Bytes, WholeHugePages(Size)); }

void FreeBytes::operator()(char* Bytes) const {
  if (Mapped > 0) {
    UnmapBytes(Bytes, Mapped);
  } else {
    std::free(Bytes);
  }
}

ByteBlock AllocateBytes(size_t Size) {
  ByteBlock Block;
  if (Size >= LargeBlockSize) {
    Block.reset(MapBytes(Size));
    if (Block) Block.get_deleter().Mapped = Size;
  } else {
    Block.reset(static_cast<char*>(std::malloc(Size == 0 ? 1 : Size)));
  }
  return Block;
}
