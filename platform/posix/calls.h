// platform/posix/calls.h: the system calls the layer makes that a test can make fail
// (platform/fault.h), each failing as the system would: EMFILE, ENOSPC, EIO or ENOMEM.
#pragma once

#include "platform/fault.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace platform {
namespace calls {

// Consults CallFails for this kind of call and, when it is to fail, sets errno, so that a caller
// reading LastSystemError sees what a real failure leaves. Apart from Close, the wrappers ask
// first and skip the system call on true.
inline bool Failed(CallKind Kind, int Error) {
  if (!CallFails(Kind)) return false;
  errno = Error;
  return true;
}

// Mode counts only when Flags create a file (O_CREAT or O_TMPFILE), and the umask applies to it.
inline int Open(const char* Path, int Flags, mode_t Mode = 0) {
  return Failed(CallKind::Open, EMFILE) ? -1 : open(Path, Flags, Mode);
}
inline int OpenAt(int Directory, const char* Path, int Flags, mode_t Mode = 0) {
  return Failed(CallKind::Open, EMFILE) ? -1 : openat(Directory, Path, Flags, Mode);
}
inline DIR* OpenDirectory(const char* Path) { return Failed(CallKind::Open, EMFILE) ? nullptr : opendir(Path); }
// The copy shares the open file, so closing it leaves a flock lock held through the original in
// place.
inline int Duplicate(int Descriptor) {
  return Failed(CallKind::Open, EMFILE) ? -1 : fcntl(Descriptor, F_DUPFD_CLOEXEC, 0);
}
// May write fewer than Size bytes; WriteAll loops over the rest.
inline ssize_t Write(int Descriptor, const void* Bytes, size_t Size) {
  return Failed(CallKind::Write, ENOSPC) ? -1 : write(Descriptor, Bytes, Size);
}
inline int ChangeMode(int Descriptor, mode_t Mode) {
  return Failed(CallKind::File, EIO) ? -1 : fchmod(Descriptor, Mode);
}
// Flags of 0 create the attribute or replace the one there.
inline int SetAttribute(int Descriptor, const char* Name, const void* Value, size_t Size) {
  return Failed(CallKind::File, EIO) ? -1 : fsetxattr(Descriptor, Name, Value, Size, 0);
}
inline int Flush(int Descriptor) { return Failed(CallKind::File, EIO) ? -1 : fsync(Descriptor); }
// Fails with EEXIST when To exists, which is how MakeTemporaryName learns that a name is taken.
inline int LinkAt(int FromDirectory, const char* From, int ToDirectory, const char* To, int Flags) {
  return Failed(CallKind::File, EIO) ? -1 : linkat(FromDirectory, From, ToDirectory, To, Flags);
}
// Replaces an existing To in one step, so a reader finds either the earlier file or the new one.
inline int RenameAt(int FromDirectory, const char* From, int ToDirectory, const char* To) {
  return Failed(CallKind::File, EIO) ? -1 : renameat(FromDirectory, From, ToDirectory, To);
}
// A close that reports failure has still closed the descriptor, as the system does.
inline int Close(int Descriptor) {
  // Closed before Failed is asked, so a feigned failure leaks no descriptor and its EIO is not
  // overwritten by close.
  const int Closed = close(Descriptor);
  return Failed(CallKind::File, EIO) ? -1 : Closed;
}
// Failure is MAP_FAILED, not null, and callers must compare with that.
inline void* MapAnonymous(size_t Length) {
  if (Failed(CallKind::Map, ENOMEM)) return MAP_FAILED;
  return mmap(nullptr, Length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
}
// The region may move, so the old address is invalid after success; after failure the old mapping
// stands.
inline void* Remap(void* Region, size_t Size, size_t NewSize) {
  if (Failed(CallKind::Map, ENOMEM)) return MAP_FAILED;
  return mremap(Region, Size, NewSize, MREMAP_MAYMOVE);
}

}  // namespace calls
}  // namespace platform
