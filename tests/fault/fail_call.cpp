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
//   FAIL_CALL_LOCK_HELD=N  beside any of those: the first N locks taken without waiting
//                       (flock with LOCK_NB) fail with EWOULDBLOCK, as when another process
//                       holds them
//   FAIL_CALL_STARTED=F the file F is created as main begins: a run that leaves none died before
//                       any line of the program's ran (the loader, a library's start-up)
//   FAIL_CALL_COUNT=F   at exit, "alloc A open O write W" is written to the file F: how many
//                       calls of each kind the run made, so that a sweep knows every K
//
// Calls before main (library start-up) are not counted and never fail: a program that cannot
// start is not what is tested. With large-file support on, as here, the system headers give
// open, openat, mmap and fcntl the names the programs call: open64, openat64, mmap64, fcntl64.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

enum Kind { Alloc, Open, Write, File, Kinds };
const char* const KindNames[Kinds] = {"alloc", "open", "write", "file"};

std::atomic<bool> Armed{false};
std::atomic<unsigned long> Calls[Kinds];
Kind FailingKind = Kinds;
unsigned long FailingCall = 0;
bool NoUnnamedFiles = false;
std::atomic<long> LocksHeld{0};

// Set while an operator new of this library asks the next one for memory,
// which may ask malloc in turn: one request is counted once.
thread_local bool InNew = false;

// Whether this call of Which is the one to fail; counts it once main has begun.
bool Fails(Kind Which) {
  if (!Armed.load(std::memory_order_relaxed) || (Which == Alloc && InNew)) return false;
  return Calls[Which].fetch_add(1) + 1 == FailingCall && Which == FailingKind;
}

void ReadSettings() {
  if (const char* const Held = std::getenv("FAIL_CALL_LOCK_HELD")) LocksHeld = std::strtol(Held, nullptr, 10);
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
  const int Length = std::snprintf(Line, sizeof Line, "alloc %lu open %lu write %lu file %lu\n", Calls[Alloc].load(),
                                   Calls[Open].load(), Calls[Write].load(), Calls[File].load());
  if (Length > 0) static_cast<void>(::syscall(SYS_write, Output, Line, static_cast<size_t>(Length)));
  ::syscall(SYS_close, Output);
}

using MainFunction = int (*)(int, char**, char**);
MainFunction RealMain;

// Marks that main was reached, taking no memory: the mark of a program that started.
void MarkStarted() {
  const char* const Mark = std::getenv("FAIL_CALL_STARTED");
  if (!Mark) return;
  const long Made = ::syscall(SYS_openat, AT_FDCWD, Mark, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (Made >= 0) ::syscall(SYS_close, static_cast<int>(Made));
}

int CountingMain(int argc, char** argv, char** envp) {
  MarkStarted();
  ReadSettings();
  std::atexit(ReportCounts);
  Armed = true;
  return RealMain(argc, argv, envp);
}

template <typename Function>
Function Next(const char* Name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, Name));
}

// The allocator the program would have used without this library: the C
// library's, or a sanitizer's when one is preloaded after this library.
struct NextAllocator {
  void* (*Malloc)(size_t);
  void* (*Calloc)(size_t, size_t);
  void* (*Realloc)(void*, size_t);
  void (*Free)(void*);
  int (*PosixMemalign)(void**, size_t, size_t);
};

// Looking the next allocator up may itself ask for memory (calloc, in dlsym);
// that is served from here, and never freed.
bool LookingUp = false;
alignas(16) char BootstrapRoom[1 << 16];
size_t BootstrapUsed = 0;

void* Bootstrap(size_t Size) {
  const size_t Rounded = (Size + 15) / 16 * 16;
  if (BootstrapUsed + Rounded > sizeof BootstrapRoom) return nullptr;
  void* const Memory = BootstrapRoom + BootstrapUsed;
  BootstrapUsed += Rounded;
  return Memory;
}

bool IsBootstrap(const void* Memory) {
  return Memory >= BootstrapRoom && Memory < BootstrapRoom + sizeof BootstrapRoom;
}

const NextAllocator& Allocator() {
  static const NextAllocator Found = [] {
    LookingUp = true;
    const NextAllocator Looked = {Next<void* (*)(size_t)>("malloc"), Next<void* (*)(size_t, size_t)>("calloc"),
                                  Next<void* (*)(void*, size_t)>("realloc"), Next<void (*)(void*)>("free"),
                                  Next<int (*)(void**, size_t, size_t)>("posix_memalign")};
    LookingUp = false;
    return Looked;
  }();
  return Found;
}

}  // namespace

extern "C" {

// Wraps main to start counting there.
int __libc_start_main(MainFunction Main, int argc, char** argv, void (*Init)(), void (*Fini)(), void (*RtldFini)(),
                      void* StackEnd) {
  using StartFunction = int (*)(MainFunction, int, char**, void (*)(), void (*)(), void (*)(), void*);
  RealMain = Main;
  return Next<StartFunction>("__libc_start_main")(CountingMain, argc, argv, Init, Fini, RtldFini, StackEnd);
}

void* malloc(size_t Size) {
  if (LookingUp) return Bootstrap(Size);
  if (Fails(Alloc)) {
    errno = ENOMEM;
    return nullptr;
  }
  return Allocator().Malloc(Size);
}

void* calloc(size_t Count, size_t Size) {
  if (LookingUp) return Bootstrap(Count * Size);
  if (Fails(Alloc)) {
    errno = ENOMEM;
    return nullptr;
  }
  return Allocator().Calloc(Count, Size);
}

void* realloc(void* Memory, size_t Size) {
  if (Size > 0 && Fails(Alloc)) {
    errno = ENOMEM;
    return nullptr;
  }
  return Allocator().Realloc(Memory, Size);
}

void free(void* Memory) {
  if (!IsBootstrap(Memory)) Allocator().Free(Memory);
}

int posix_memalign(void** Memory, size_t Alignment, size_t Size) {
  if (Fails(Alloc)) return ENOMEM;
  return Allocator().PosixMemalign(Memory, Alignment, Size);
}

void* memalign(size_t Alignment, size_t Size) {
  void* Memory = nullptr;
  const int Error = posix_memalign(&Memory, Alignment, Size);
  if (Error) errno = Error;
  return Memory;
}

void* aligned_alloc(size_t Alignment, size_t Size) { return memalign(Alignment, Size); }

}  // extern "C"

// A sanitizer serves operator new itself, without malloc: it is counted and
// failed here too, then passed to the next one.
namespace {

// Asks Next, the next operator new, for memory, not counting what it asks malloc for.
template <typename Function, typename... Arguments>
void* NewFromNext(Function Next, Arguments... Passed) {
  InNew = true;
  struct Reset {
    ~Reset() { InNew = false; }
  } ResetOnExit;
  return Next(Passed...);
}

using PlainNew = void* (*)(size_t);
using NoThrowNew = void* (*)(size_t, const std::nothrow_t&);

}  // namespace

void* operator new(size_t Size) {
  static const auto NextNew = Next<PlainNew>("_Znwm");
  if (Fails(Alloc)) throw std::bad_alloc();
  return NewFromNext(NextNew, Size);
}

void* operator new[](size_t Size) {
  static const auto NextNew = Next<PlainNew>("_Znam");
  if (Fails(Alloc)) throw std::bad_alloc();
  return NewFromNext(NextNew, Size);
}

void* operator new(size_t Size, const std::nothrow_t& NoThrow) noexcept {
  static const auto NextNew = Next<NoThrowNew>("_ZnwmRKSt9nothrow_t");
  if (Fails(Alloc)) return nullptr;
  return NewFromNext<NoThrowNew, size_t, const std::nothrow_t&>(NextNew, Size, NoThrow);
}

void* operator new[](size_t Size, const std::nothrow_t& NoThrow) noexcept {
  static const auto NextNew = Next<NoThrowNew>("_ZnamRKSt9nothrow_t");
  if (Fails(Alloc)) return nullptr;
  return NewFromNext<NoThrowNew, size_t, const std::nothrow_t&>(NextNew, Size, NoThrow);
}

extern "C" {

void* mmap(void* Address, size_t Length, int Protection, int Flags, int File, off_t Offset) {
  if ((Flags & MAP_ANONYMOUS) && Fails(Alloc)) {
    errno = ENOMEM;
    return MAP_FAILED;
  }
  static const auto Map = Next<void* (*)(void*, size_t, int, int, int, off_t)>("mmap64");
  return Map(Address, Length, Protection, Flags, File, Offset);
}

void* mremap(void* Address, size_t Length, size_t NewLength, int Flags, ...) {
  if (NewLength > Length && Fails(Alloc)) {
    errno = ENOMEM;
    return MAP_FAILED;
  }
  static const auto Remap = Next<void* (*)(void*, size_t, size_t, int, ...)>("mremap");
  return Remap(Address, Length, NewLength, Flags);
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
#define MODE_ARGUMENT(Flags, Mode)                                                     \
  va_list Arguments;                                                                   \
  va_start(Arguments, Flags);                                                          \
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

int flock(int Descriptor, int Operation) {
  if ((Operation & LOCK_NB) && Armed && LocksHeld.fetch_sub(1) > 0) {
    errno = EWOULDBLOCK;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_flock, Descriptor, Operation));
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
