// xml/memory.h: where pugixml documents and large buffers take their memory from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

/// The size of the pages pugixml keeps a document's nodes and short strings
/// in, as the library is built (PUGIXML_MEMORY_PAGE_SIZE).
constexpr size_t DocumentPageSize = 32768;

/// Has pugixml take every document page from a pool of 2 MB regions that the
/// kernel is asked to back with huge pages, so that a tree of many megabytes
/// costs a page fault per 2 MB instead of per 4 KB. A page a document frees
/// goes back to the pool for the next document, not to the system. Every
/// other request pugixml makes is passed to malloc, as is a page when no
/// region can be had. A request that cannot be met throws std::bad_alloc. Call once, before any document or XPath query
/// exists: pugixml then frees through the pool what it took from it. Calling it again changes nothing.
void UseDocumentMemory();

/// Gives the system back what is held for later requests: the regions of the
/// pool none of whose pages is in use, and the memory malloc keeps free.
void ReleaseFreeMemory();

/// Pages the pool has handed out and not had back; for tests.
size_t DocumentPagesInUse();

/// The bytes of document memory (every block pugixml asked for, with its
/// header) the calling thread took, less what it gave back, since it began:
/// what a document loaded, or built and freed, on this thread costs is what
/// this grows by meanwhile. Memory freed on another thread counts there.
int64_t DocumentBytesOfThread();

/// The most DocumentBytesOfThread was since MarkDocumentPeakOfThread was
/// last called on this thread: what a load took at its height.
int64_t DocumentPeakOfThread();
void MarkDocumentPeakOfThread();

/// From this size on, a buffer is mapped on its own (MapBytes), and so is a
/// block pugixml asks for once UseDocumentMemory is in force.
constexpr size_t LargeBlockSize = size_t{2} << 20;

/// Size bytes mapped on their own, rounded up to whole 2 MB pages on a 2 MB
/// boundary, which the kernel may back with huge pages: a page fault per
/// 2 MB filled instead of per 4 KB. Null when the system has no memory.
char* MapBytes(size_t Size);

/// The block of Size bytes MapBytes gave, now NewSize bytes long and holding
/// the same bytes, which are moved without being copied. Null, the block
/// staying as it was, when there is no room.
char* RemapBytes(char* Bytes, size_t Size, size_t NewSize);

/// Gives back the block of Size bytes MapBytes or RemapBytes gave.
void UnmapBytes(char* Bytes, size_t Size);

/// Frees bytes malloc gave, or unmaps the Mapped bytes MapBytes gave.
struct FreeBytes {
  size_t Mapped = 0;
  void operator()(char* Bytes) const;
};
using ByteBlock = std::unique_ptr<char[], FreeBytes>;

/// Room for Size bytes: mapped on their own from LargeBlockSize on, else
/// from malloc. Null when the system has no memory for them.
ByteBlock AllocateBytes(size_t Size);
