// platform/whole_file.h: reading a regular file whole into the caller's room, its first block
// screened, over each system's own read call.
#pragma once

#include "platform/file.h"

namespace platform {

inline FileRead FailedRead(ReadFault Fault, SystemError Error = {}) {
  FileRead Read;
  Read.Fault = Fault;
  Read.Error = Error;
  return Read;
}

/// Reads the open regular file of Size bytes into Room's room, its first
/// block shown to Screen first; a file that grows meanwhile is read up to the
/// size it had. ReadUpTo(Bytes, Count, Read) reads until Read.Size is Count
/// or the file ends, false with Read's fault when a read fails.
template <typename Reader>
FileRead ReadIntoRoom(uint64_t Size, uint64_t Largest, const ReadRoom& Room, const ReadScreen& Screen,
                      const Reader& ReadUpTo) {
  if (Size > Largest) return FailedRead(ReadFault::TooLarge);
  const size_t Capacity = static_cast<size_t>(Size);
  char* const Bytes = Room(Capacity);
  if (!Bytes) return FailedRead(ReadFault::OutOfMemory);
  FileRead Read;
  if (Screen && Capacity > ScreenedBlock) {
    if (!ReadUpTo(Bytes, ScreenedBlock, Read)) return Read;
    if (Read.Size == ScreenedBlock && !Screen(Bytes, Read.Size)) return Read;
  }
  ReadUpTo(Bytes, Capacity, Read);
  return Read;
}

}  // namespace platform
