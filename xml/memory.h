// xml/memory.h: where pugixml documents take their memory from.
#pragma once

#include <cstddef>

/// The size of the pages pugixml keeps a document's nodes and short strings
/// in, as the library is built (PUGIXML_MEMORY_PAGE_SIZE).
constexpr size_t DocumentPageSize = 32768;

/// Has pugixml take every document page from a pool of 2 MB regions that the
/// kernel is asked to back with huge pages, so that a tree of many megabytes
/// costs a page fault per 2 MB instead of per 4 KB. A page a document frees
/// goes back to the pool for the next document, not to the system. Every
/// other request pugixml makes is passed to malloc, as is a page when no
/// region can be had. Call once, before any document or XPath query exists:
/// pugixml then frees through the pool what it took from it. Calling it
/// again changes nothing.
void UseDocumentMemory();

/// Pages the pool has handed out and not had back; for tests.
size_t DocumentPagesInUse();
