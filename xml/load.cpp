// xml/load.cpp: the loader's front end: a file read into a buffer, the buffer prepared (NUL
// bytes refused, line ends normalised), the document loop run over it (xml/document.cpp), and
// the result, with why and where a load failed.
#include "xml/load.h"

#include "xml/memory.h"
#include "xml/reader.h"

#include "platform/file.h"
#include "platform/memory.h"

#include <algorithm>
#include <array>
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
// files have neither, and one pass of the loader's own scan over them tells.
const char* FindNul(const Scanner& Scan, char* Text, size_t Size, char*& FirstReturn) {
  char* const Stop = const_cast<char*>(Scan.FindStop(Text, '\r', '\r'));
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
LoadResult ParseBuffer(char* Text, size_t Size, pugi::xml_document& Doc, const std::vector<KeepRule>* Keep,
                       ElementPlaces* Places, ScanPath Scan, unsigned MaxDepth) {
  Doc.reset();
  if (Places) PlaceRecorder::Clear(*Places);
  if (Size == 0) return FailedLoad(LoadFault::Empty);
  char* FirstReturn = nullptr;
  if (const char* Nul = FindNul(ScannerFor(Scan), Text, Size, FirstReturn)) return FailedAt(Text, {Nul, "a NUL byte"});
  NormaliseLineEnds(Text, Size, FirstReturn);
  Cursor C{Text, Size, Scan};
  C.Places = Places;
  C.MaxDepth = MaxDepth;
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

// The byte-order mark of UTF-16 (little or big end first) that Text begins with, "" for none.
const char* Utf16Mark(const char* Text, size_t Size) {
  if (Size < 2) return "";
  const unsigned char First = static_cast<unsigned char>(Text[0]), Second = static_cast<unsigned char>(Text[1]);
  if (First == 0xFF && Second == 0xFE) return "FF FE";
  if (First == 0xFE && Second == 0xFF) return "FE FF";
  return "";
}

// A buffer parsed as the document loader reads it. What a UTF-16 file (as Windows PowerShell
// writes text) does not load for is its encoding, whatever byte the parse stopped at.
LoadResult LoadBuffer(char* Text, size_t Size, pugi::xml_document& Doc, const std::vector<KeepRule>* Keep,
                      ElementPlaces* Places, ScanPath Scan, unsigned MaxDepth) {
  const std::string Mark = Utf16Mark(Text, Size);
  LoadResult Result = ParseBuffer(Text, Size, Doc, Keep, Places, Scan, MaxDepth);
  if (Result.Fault != LoadFault::Malformed || Mark.empty()) return Result;
  Result.Reason = "UTF-16 text (byte-order mark " + Mark + ") is not read; save the file as UTF-8";
  Result.Line = Result.Column = 0;
  return Result;
}

LoadResult ReadFailure(const platform::FileRead& Read) {
  switch (Read.Fault) {
    case platform::ReadFault::None:
      break;
    case platform::ReadFault::System:
      return FailedLoad(LoadFault::System, "", Read.Error);
    case platform::ReadFault::NotRegular:
      return FailedLoad(LoadFault::NotRegularFile);
    case platform::ReadFault::TooLarge:
      return FailedLoad(LoadFault::TooLarge);
    case platform::ReadFault::OutOfMemory:
      return FailedLoad(LoadFault::OutOfMemory);
  }
  return Loaded();
}

// Whether the rest of a file may change how it loads, seen from its first
// block: a NUL byte there fails the load wherever the rest goes, so a sparse
// file is not read whole to be refused at its first bytes.
bool LoadDependsOnRest(const char* Bytes, size_t Size) { return std::memchr(Bytes, '\0', Size) == nullptr; }

// Reads the regular file Path into Buffer, NUL-padded after its Size bytes:
// the whole file, or as much of it as decides that it fails.
LoadResult ReadFile(const std::string& Path, ByteBlock& Buffer, size_t& Size) {
  const platform::FileRead Read = platform::ReadWholeFile(
      Path, LargestXMLFile(),
      [&Buffer](size_t Capacity) {
        Buffer = AllocateBytes(Capacity + Padding);
        return Buffer.get();
      },
      LoadDependsOnRest);
  LoadResult Result = ReadFailure(Read);
  Result.File = Read.Identity;
  if (!Result) return Result;
  Size = Read.Size;
  std::memset(Buffer.get() + Size, 0, Padding);
  return Result;
}

}  // namespace

uint64_t LargestXMLFile() {
  static const uint64_t Largest = platform::MemoryProcessMayUse() / 4;
  return Largest;
}

LoadResult LoadXMLFile(const std::string& Path, pugi::xml_document& Doc, const std::vector<KeepRule>* Keep,
                       ElementPlaces* Places, unsigned MaxDepth) {
  Doc.reset();
  ByteBlock Buffer;
  size_t Size = 0;
  const LoadResult Read = ReadFile(Path, Buffer, Size);
  if (!Read) return Read;
  LoadResult Parsed = LoadBuffer(Buffer.get(), Size, Doc, Keep, Places, ScanPath::Best, MaxDepth);
  Parsed.File = Read.File;
  return Parsed;
}

LoadResult LoadXMLString(const std::string& Text, pugi::xml_document& Doc, const std::vector<KeepRule>* Keep,
                         ElementPlaces* Places, ScanPath Scan, unsigned MaxDepth) {
  ByteBlock Buffer = AllocateBytes(Text.size() + Padding);
  if (!Buffer) {
    Doc.reset();
    return FailedLoad(LoadFault::OutOfMemory);
  }
  std::memcpy(Buffer.get(), Text.data(), Text.size());
  std::memset(Buffer.get() + Text.size(), 0, Padding);
  return LoadBuffer(Buffer.get(), Text.size(), Doc, Keep, Places, Scan, MaxDepth);
}

LoadResult ReadXMLStream(const std::string& Path, std::string& Bytes) {
  // A stream that holds a NUL fails to load at it: nothing after it is read,
  // so that an endless one (/dev/urandom) ends at once.
  return ReadFailure(platform::ReadWholeStream(Path, LargestXMLFile(), Bytes, LoadDependsOnRest));
}

bool LoadResult::IsResourceShortage() const {
  return Fault == LoadFault::OutOfMemory || (Fault == LoadFault::System && System.IsShortage());
}

// The reason text of each fault: the words a user reads after the path.
LoadResult FailedLoad(LoadFault Fault, std::string Detail, platform::SystemError System) {
  LoadResult Result;
  Result.Fault = Fault;
  Result.System = System;
  switch (Fault) {
    case LoadFault::System:
      Result.Reason = System.Text();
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
