// tests/fault/fail_call.cpp: a library preloaded into a program under test that makes one
// call of a kind fail, counted from the start of main, to test every point where a run can
// fail. Nothing of the product links it.
//
//   FAIL_CALL=alloc:K   the K-th memory request (malloc, calloc, realloc, the aligned
//                       allocations, an anonymous mmap) fails with ENOMEM
//   FAIL_CALL=open:K    the K-th open, openat, dup or F_DUPFD fails with EMFILE
//   FAIL_CALL=write:K   the K-th write fails with ENOSPC
//   FAIL_CALL=file:K    the K-th step that finishes a file (fchmod, fsync, linkat, renameat,
//                       close) fails with EIO
//   FAIL_CALL=tmpfile   every open of an unnamed file (O_TMPFILE) fails with EOPNOTSUPP, as on
//                       a file system without them; other calls are counted, and none fails
//   FAIL_CALL_COUNT=F   at exit, "alloc A open O write W" is written to the file F: how many
//                       calls of each kind the run made, so that a sweep knows every K
//
// Calls before main (library start-up) are not counted and never fail: a program that cannot
// start is not what is tested. With large-file support on, as here, the system headers give
// open, openat, mmap and fcntl the names the programs call: open64, openat64, mmap64, fcntl64.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}

namespace {

enum Kind { Alloc, Open, Write, File, Kinds };
const char* const KindNames[Kinds] = {"alloc", "open", "write", "file"};

std::atomic<bool> Armed{false};
std::atomic<unsigned long> Calls[Kinds];
Kind FailingKind = Kinds;
unsigned long FailingCall = 0;
bool NoUnnamedFiles = false;

// Whether this call of Which is the one to fail; counts it once main has begun.
bool Fails(Kind Which) {
  if (!Armed.load(std::memory_order_relaxed)) return false;
  return Calls[Which].fetch_add(1) + 1 == FailingCall && Which == FailingKind;
}

void ReadSettings() {
  const char* const Setting = std::getenv("FAIL_CALL");
  if (!Setting) return;
  NoUnnamedFiles = std::strcmp(Setting, "tmpfile") == 0;
  for (int Which = 0; Which < Kinds; ++Which) {
    const size_t Length = std::strlen(KindNames[Which]);
    if (std::strncmp(Setting, KindNames[Which], Length) == 0 && Setting[Length] == ':') {
      FailingKind = static_cast<Kind>(Which);
      FailingCall = std::strtoul(Setting + Length + 1, nullptr, 10);
    }
  }
}

void ReportCounts() {
  const char* const Report = std::getenv("FAIL_CALL_COUNT");
  if (!Report) return;
  Armed = false;
  const int Output = ::open(Report, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (Output < 0) return;
  char Line[128];
  const int Length = std::snprintf(Line, sizeof Line, "alloc %lu open %lu write %lu file %lu\n",
                                   Calls[Alloc].load(), Calls[Open].load(), Calls[Write].load(), Calls[File].load());
  if (Length > 0) static_cast<void>(::syscall(SYS_write, Output, Line, static_cast<size_t>(Length)));
  ::syscall(SYS_close, Output);
}

using MainFunction = int (*)(int, char**, char**);
MainFunction RealMain;

int CountingMain(int argc, char** argv, char** envp) {
  ReadSettings();
  std::atexit(ReportCounts);
  Armed = true;
  return RealMain(argc, argv, envp);
}

template <typename Function>
Function Next(const char* Name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, Name));
}

}  // namespace

extern "C" {

// Wraps main to start counting there.
int __libc_start_main(MainFunction Main, int argc, char** argv, void (*Init)(), void (*Fini)(),
                      void (*RtldFini)(), void* StackEnd) {
  using StartFunction = int (*)(MainFunction, int, char**, void (*)(), void (*)(), void (*)(), void*);
  RealMain = Main;
  return Next<StartFunction>("__libc_start_main")(CountingMain, argc, argv, Init, Fini, RtldFini, StackEnd);
}

void* malloc(size_t Size) {
  if (Fails(Alloc)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(Size);
}

void* calloc(size_t Count, size_t Size) {
  if (Fails(Alloc)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_calloc(Count, Size);
}

void* realloc(void* Memory, size_t Size) {
  if (Size > 0 && Fails(Alloc)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_realloc(Memory, Size);
}

void* memalign(size_t Alignment, size_t Size) {
  if (Fails(Alloc)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_memalign(Alignment, Size);
}

void* aligned_alloc(size_t Alignment, size_t Size) { return memalign(Alignment, Size); }

int posix_memalign(void** Memory, size_t Alignment, size_t Size) {
  if (Fails(Alloc)) return ENOMEM;
  *Memory = __libc_memalign(Alignment, Size);
  return *Memory ? 0 : ENOMEM;
}

void* mmap(void* Address, size_t Length, int Protection, int Flags, int File, off_t Offset) {
  if ((Flags & MAP_ANONYMOUS) && Fails(Alloc)) {
    errno = ENOMEM;
    return MAP_FAILED;
  }
  return reinterpret_cast<void*>(::syscall(SYS_mmap, Address, Length, Protection, Flags, File, Offset));
}

void* mremap(void* Address, size_t Length, size_t NewLength, int Flags, ...) {
  if (NewLength > Length && Fails(Alloc)) {
    errno = ENOMEM;
    return MAP_FAILED;
  }
  return reinterpret_cast<void*>(::syscall(SYS_mremap, Address, Length, NewLength, Flags, nullptr));
}

}  // extern "C"

namespace {

int OpenAt(int Directory, const char* Path, int Flags, mode_t Mode) {
  if (Fails(Open)) {
    errno = EMFILE;
    return -1;
  }
  if (NoUnnamedFiles && (Flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_openat, Directory, Path, Flags, Mode));
}

// The mode argument is there only when the flags create a file.
#define MODE_ARGUMENT(Flags, Mode)                                       \
  va_list Arguments;                                                     \
  va_start(Arguments, Flags);                                            \
  const mode_t Mode = (Flags & (O_CREAT | O_TMPFILE)) ? va_arg(Arguments, mode_t) : 0; \
  va_end(Arguments)

}  // namespace

extern "C" {

int open(const char* Path, int Flags, ...) {
  MODE_ARGUMENT(Flags, Mode);
  return OpenAt(AT_FDCWD, Path, Flags, Mode);
}

int openat(int Directory, const char* Path, int Flags, ...) {
  MODE_ARGUMENT(Flags, Mode);
  return OpenAt(Directory, Path, Flags, Mode);
}

int dup(int File) {
  if (Fails(Open)) {
    errno = EMFILE;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_dup, File));
}

int fcntl(int File, int Command, ...) {
  va_list Arguments;
  va_start(Arguments, Command);
  const long Argument = va_arg(Arguments, long);
  va_end(Arguments);
  if ((Command == F_DUPFD || Command == F_DUPFD_CLOEXEC) && Fails(Open)) {
    errno = EMFILE;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_fcntl, File, Command, Argument));
}

ssize_t write(int File, const void* Bytes, size_t Size) {
  if (Fails(Write)) {
    errno = ENOSPC;
    return -1;
  }
  return ::syscall(SYS_write, File, Bytes, Size);
}

int fchmod(int Descriptor, mode_t Mode) {
  if (Fails(File)) {
    errno = EIO;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_fchmod, Descriptor, Mode));
}

int fsync(int Descriptor) {
  if (Fails(File)) {
    errno = EIO;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_fsync, Descriptor));
}

int linkat(int FromDirectory, const char* From, int ToDirectory, const char* To, int Flags) {
  if (Fails(File)) {
    errno = EIO;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_linkat, FromDirectory, From, ToDirectory, To, Flags));
}

int renameat(int FromDirectory, const char* From, int ToDirectory, const char* To) {
  if (Fails(File)) {
    errno = EIO;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_renameat, FromDirectory, From, ToDirectory, To));
}

// A close that reports failure has still closed the descriptor, as the system does.
int close(int Descriptor) {
  const int Closed = static_cast<int>(::syscall(SYS_close, Descriptor));
  if (Fails(File)) {
    errno = EIO;
    return -1;
  }
  return Closed;
}

}  // extern "C"
