// xml/load.cpp: the loader's front end: a file read into a buffer, the buffer prepared (NUL
// bytes refused, line ends normalised), the document loop run over it (xml/document.cpp), and
// the result, with why and where a load failed.
#include "xml/load.h"

#include "xml/memory.h"
#include "xml/reader.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

using namespace xml_reader;

namespace {

// The first NUL byte in the Size bytes of Text, or null; Text[Size] is the
// terminator. FirstReturn becomes the first carriage return, or null. Most
// files have neither, and one pass over them tells.
const char* FindNul(char* Text, size_t Size, char*& FirstReturn) {
  char* const Stop = strchrnul(Text, '\r');
  if (*Stop == '\0') {
    FirstReturn = nullptr;
    return Stop == Text + Size ? nullptr : Stop;
  }
  FirstReturn = Stop;
  return static_cast<const char*>(std::memchr(Stop, '\0', static_cast<size_t>(Text + Size - Stop)));
}

// CR LF and lone CR become LF, as an XML processor must do before parsing;
// the first CR, if any, is at FirstReturn.
void NormaliseLineEnds(char* Text, size_t& Size, char* FirstReturn) {
  char* In = FirstReturn;
  if (!In) return;
  char* const End = Text + Size;
  char* Out = In;
  for (; In < End; ++In) {
    if (*In == '\r') {
      *Out++ = '\n';
      if (In + 1 < End && In[1] == '\n') ++In;
    } else {
      *Out++ = *In;
    }
  }
  *Out = '\0';
  Size = static_cast<size_t>(Out - Text);
}

LoadResult Loaded() {
  LoadResult Result;
  Result.Loaded = true;
  return Result;
}

LoadResult FailedAt(const char* Begin, const Fault& Failure) {
  if (Failure.OutOfMemory) return FailedLoad(LoadFault::OutOfMemory);
  // Every step that rejects the input records why; the fallback keeps a
  // missed one from reading as a success or pointing nowhere.
  LoadResult Result = FailedLoad(LoadFault::Malformed, Failure.Reason.empty() ? "malformed markup" : Failure.Reason);
  if (Failure.At) {
    const ElementPlaces::Place Place = LineCounter(Begin).Of(Failure.At);
    Result.Line = Place.Line;
    Result.Column = Place.Column;
  }
  return Result;
}

// Text is NUL-terminated at Text[Size] and is changed in place.
LoadResult LoadBuffer(char* Text, size_t Size, pugi::xml_document& Doc, const std::vector<KeepRule>* Keep,
                      ElementPlaces* Places, ScanPath Scan) {
  Doc.reset();
  if (Places) PlaceRecorder::Clear(*Places);
  if (Size == 0) return FailedLoad(LoadFault::Empty);
  char* FirstReturn = nullptr;
  if (const char* Nul = FindNul(Text, Size, FirstReturn)) return FailedAt(Text, {Nul, "a NUL byte"});
  NormaliseLineEnds(Text, Size, FirstReturn);
  Cursor C{Text, Size, Scan};
  C.Places = Places;
  bool Parsed = false;
  try {
    Parsed = ParseDocument(C, Doc, Keep);
    if (Parsed && Places) PlaceRecorder::Locate(*Places, Text);
  } catch (const std::bad_alloc&) {
    Parsed = FailOutOfMemory(C);
  }
  if (Parsed) return Loaded();
  if (Places) PlaceRecorder::Clear(*Places);
  Doc.reset();
  return FailedAt(Text, C.Failure);
}

LoadResult SystemFailure(int Error) { return FailedLoad(LoadFault::System, "", Error); }

// The most one file may take: a buffer of its size and a tree several times
// larger must fit in the memory the process may use, so that a huge or sparse
// file fails at once instead of filling memory and swap first. Found once
// for the process rather than with three system calls for every file.
uint64_t LargestFile() {
  static const uint64_t Largest = [] {
    uint64_t Memory = static_cast<uint64_t>(sysconf(_SC_PHYS_PAGES)) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    for (int Resource : {RLIMIT_AS, RLIMIT_DATA}) {
      struct rlimit Limit;
      if (getrlimit(Resource, &Limit) == 0 && Limit.rlim_cur != RLIM_INFINITY) {
        Memory = std::min<uint64_t>(Memory, Limit.rlim_cur);
      }
    }
    return Memory / 4;
  }();
  return Largest;
}

// Reads the open file of Status into Buffer, NUL-terminated, when it is a
// regular file; Size excludes the terminator. A file that grows meanwhile is
// read up to the size it had.
LoadResult ReadRegularFile(int File, const struct stat& Status, ByteBlock& Buffer, size_t& Size) {
  if (!S_ISREG(Status.st_mode)) return FailedLoad(LoadFault::NotRegularFile);
  if (static_cast<uint64_t>(Status.st_size) > LargestFile()) return FailedLoad(LoadFault::TooLarge);
  const size_t Capacity = static_cast<size_t>(Status.st_size);
  Buffer = AllocateBytes(Capacity + Padding);
  if (!Buffer) return FailedLoad(LoadFault::OutOfMemory);
  Size = 0;
  while (Size < Capacity) {
    const ssize_t Read = read(File, Buffer.get() + Size, Capacity - Size);
    if (Read == 0) break;
    if (Read < 0 && errno != EINTR) return SystemFailure(errno);
    if (Read > 0) Size += static_cast<size_t>(Read);
  }
  std::memset(Buffer.get() + Size, 0, Padding);
  return Loaded();
}

LoadResult ReadOpenFile(int File, ByteBlock& Buffer, size_t& Size) {
  struct stat Status;
  if (fstat(File, &Status) != 0) return SystemFailure(errno);
  LoadResult Result = ReadRegularFile(File, Status, Buffer, Size);
  Result.File = {static_cast<uint64_t>(Status.st_dev), static_cast<uint64_t>(Status.st_ino)};
  return Result;
}

}  // namespace

LoadResult LoadXMLFile(const std::string& Path, pugi::xml_document& Doc, const std::vector<KeepRule>* Keep,
                       ElementPlaces* Places) {
  Doc.reset();
  // Non-blocking, so that opening a FIFO or device never waits; only a
  // regular file is read.
  const int File = open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (File < 0) return SystemFailure(errno);
  ByteBlock Buffer;
  size_t Size = 0;
  const LoadResult Read = ReadOpenFile(File, Buffer, Size);
  close(File);
  if (!Read) return Read;
  LoadResult Parsed = LoadBuffer(Buffer.get(), Size, Doc, Keep, Places, ScanPath::Best);
  Parsed.File = Read.File;
  return Parsed;
}

LoadResult LoadXMLString(const std::string& Text, pugi::xml_document& Doc, const std::vector<KeepRule>* Keep,
                         ElementPlaces* Places, ScanPath Scan) {
  ByteBlock Buffer = AllocateBytes(Text.size() + Padding);
  if (!Buffer) {
    Doc.reset();
    return FailedLoad(LoadFault::OutOfMemory);
  }
  std::memcpy(Buffer.get(), Text.data(), Text.size());
  std::memset(Buffer.get() + Text.size(), 0, Padding);
  return LoadBuffer(Buffer.get(), Text.size(), Doc, Keep, Places, Scan);
}

bool LoadResult::IsResourceShortage() const {
  if (Fault == LoadFault::OutOfMemory) return true;
  if (Fault != LoadFault::System) return false;
  return SystemError == EMFILE || SystemError == ENFILE || SystemError == ENOMEM || SystemError == EINTR ||
         SystemError == EAGAIN || SystemError == ENOBUFS;
}

// The reason text of each fault: the words a user reads after the path.
LoadResult FailedLoad(LoadFault Fault, std::string Detail, int SystemError) {
  LoadResult Result;
  Result.Fault = Fault;
  Result.SystemError = SystemError;
  switch (Fault) {
    case LoadFault::System:
      Result.Reason = std::strerror(SystemError);
      break;
    case LoadFault::NotRegularFile:
      Result.Reason = "not a regular file";
      break;
    case LoadFault::Empty:
      Result.Reason = "the file is empty";
      break;
    case LoadFault::TooLarge:
    case LoadFault::OutOfMemory:
      Result.Reason = "out of memory";
      break;
    case LoadFault::None:
    case LoadFault::Malformed:
    case LoadFault::Unexpected:
      Result.Reason = std::move(Detail);
      break;
  }
  return Result;
}
