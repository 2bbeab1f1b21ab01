// platform/windows/output.cpp: text-mode sinks (LF written as CR LF, as a console program's text
// streams write it), and replacement by a hidden temporary file, ReplaceFileW and MoveFileExW.
#define _CRT_RAND_S
#include "platform/output.h"

#include "platform/directory.h"

#include "platform/process.h"
#include "platform/temporary_name.h"
#include "platform/windows/calls.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// Writes all Size bytes to File.
bool WriteAll(HANDLE File, const char* Bytes, size_t Size, SystemError& Error) {
  while (Size > 0) {
    DWORD Written = 0;
    const DWORD Chunk = Size > (DWORD{1} << 30) ? (DWORD{1} << 30) : static_cast<DWORD>(Size);
    if (!calls::Write(File, Bytes, Chunk, Written) || Written == 0) {
      Error = GetLastError() ? LastSystemError() : WriteFailedError();
      return false;
    }
    Bytes += Written;
    Size -= Written;
  }
  return true;
}

// Writes Size bytes to File as a text stream, each LF as CR LF, through a
// buffer on the stack: no memory is taken.
bool WriteText(HANDLE File, const char* Bytes, size_t Size, SystemError& Error) {
  char Buffer[8192];
  size_t Used = 0;
  for (size_t i = 0; i < Size; ++i) {
    if (Used + 2 > sizeof Buffer) {
      if (!WriteAll(File, Buffer, Used, Error)) return false;
      Used = 0;
    }
    if (Bytes[i] == '\n') Buffer[Used++] = '\r';
    Buffer[Used++] = Bytes[i];
  }
  return WriteAll(File, Buffer, Used, Error);
}

class HandleSink : public ByteSink {
 public:
  explicit HandleSink(HANDLE File) : File_(File) {}
  bool Write(const char* Bytes, size_t Size, SystemError& Error) override {
    return WriteText(File_, Bytes, Size, Error);
  }

 private:
  HANDLE File_;
};

// Standard output through the C runtime's stream, whose text mode writes
// CR LF, so that what the programs print there with stdio comes out alike.
class StandardOutputSink : public ByteSink {
 public:
  bool Write(const char* Bytes, size_t Size, SystemError& Error) override {
    if (std::fwrite(Bytes, 1, Size, stdout) == Size) return true;
    Error = WriteFailedError();
    return false;
  }
};

std::string DirectoryOf(const std::string& Path) {
  const size_t Separator = Path.find_last_of("\\/");
  if (Separator == std::string::npos) return ".";
  return Separator == 0 ? Path.substr(0, 1) : Path.substr(0, Separator);
}

std::string RandomTemporaryName(const std::string& Name) {
  unsigned char Random[RandomLetters];
  for (unsigned char& Byte : Random) {
    unsigned int Value = 0;
    if (rand_s(&Value) != 0) Value = GetTickCount() * 2654435761u ^ GetCurrentProcessId();
    Byte = static_cast<unsigned char>(Value);
  }
  return TemporaryName(Name, Random);
}

// The temporary file while it lives, for the termination cleanup to remove:
// a control handler can reach nothing but globals.
HANDLE PendingFile = INVALID_HANDLE_VALUE;
wchar_t PendingPath[32768];

// Path made absolute: ReplaceFileW takes no relative path.
std::wstring FullPath(const std::wstring& Path) {
  const DWORD Size = GetFullPathNameW(Path.c_str(), 0, nullptr, nullptr);
  if (Size == 0) return Path;
  std::wstring Full(Size, L'\0');
  const DWORD Length = GetFullPathNameW(Path.c_str(), Size, &Full[0], nullptr);
  Full.resize(Length);
  return Full;
}

// An open file marked to be deleted when it is closed.
void DeleteOnClose(HANDLE File) {
  FILE_DISPOSITION_INFO Disposition = {TRUE};
  SetFileInformationByHandle(File, FileDispositionInfo, &Disposition, sizeof Disposition);
}

void RemovePendingTemporary() {
  if (PendingFile != INVALID_HANDLE_VALUE) {
    DeleteOnClose(PendingFile);
    CloseHandle(PendingFile);
    PendingFile = INVALID_HANDLE_VALUE;
  }
  DeleteFileW(PendingPath);
}

// Removes the temporary files of the file Name in Directory that no run
// holds: a live run's is open without sharing, so that it cannot be deleted.
void RemoveAbandonedTemporaries(const std::string& Directory, const std::string& Name) {
  const std::string Stem = TemporaryStem(Name);
  WIN32_FIND_DATAW Found;
  const HANDLE Search = calls::FindFirst(Wide(JoinPath(Directory, Stem)) + L"*", Found);
  if (Search == INVALID_HANDLE_VALUE) return;
  do {
    const std::string Entry = Narrow(Found.cFileName);
    if (IsTemporaryNameOf(Entry.c_str(), Stem) && !(Found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      DeleteFileW(Wide(JoinPath(Directory, Entry)).c_str());
    }
  } while (FindNextFileW(Search, &Found));
  FindClose(Search);
}

}  // namespace

ByteSink& StandardError() {
  static HandleSink Sink(GetStdHandle(STD_ERROR_HANDLE));
  return Sink;
}

bool FlushStandardOutput(std::string& Reason) {
  errno = 0;
  const bool Flushed = std::fflush(stdout) == 0;
  if (Flushed && !std::ferror(stdout)) return true;
  Reason = Flushed || errno == 0 ? "a write failed" : std::strerror(errno);
  return false;
}

// Windows has no paths that name the process's own streams.
bool IsOwnStream(const std::string&) { return false; }

std::unique_ptr<ByteSink> OpenStandardOutput(SystemError&) { return std::make_unique<StandardOutputSink>(); }

std::unique_ptr<ByteSink> OpenOwnStream(const std::string&, SystemError& Error) {
  Error = NoSuchFileError();
  return nullptr;
}

std::unique_ptr<InPlaceFile> InPlaceFile::Open(const std::string& Path, const FileIdentity&, SystemError& Error,
                                               bool& Changed) {
  const HANDLE File =
      calls::CreateFile(Wide(Path), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0);
  if (File == INVALID_HANDLE_VALUE) {
    Error = LastSystemError();
    Changed = false;
    return nullptr;
  }
  // A device has no identity to compare; a file on a disk took its place.
  Changed = GetFileType(File) == FILE_TYPE_DISK;
  if (Changed) {
    calls::Close(File);
    return nullptr;
  }
  return std::unique_ptr<InPlaceFile>(new InPlaceFile(HandleToLong(File)));
}

InPlaceFile::~InPlaceFile() {
  if (Descriptor_ >= 0) calls::Close(LongToHandle(Descriptor_));
}

bool InPlaceFile::Write(const char* Bytes, size_t Size, SystemError& Error) {
  return WriteText(LongToHandle(Descriptor_), Bytes, Size, Error);
}

bool InPlaceFile::Close(SystemError& Error) {
  const BOOL Closed = calls::Close(LongToHandle(Descriptor_));
  Descriptor_ = -1;
  if (Closed) return true;
  Error = LastSystemError();
  return false;
}

// The system follows links and junctions where the file is opened or moved to.
bool FollowLinks(const std::string& Start, std::string& Target, std::string&) {
  Target = Start;
  return true;
}

struct FileReplacement::State {
  std::string Target;
  std::wstring Temporary;  // the temporary file's path
  HANDLE File = INVALID_HANDLE_VALUE;
  bool Replaces = false;  // the target exists, and is replaced keeping its access list and attributes
  bool Committed = false;

  ~State() {
    const TerminationDeferred Deferred;
    if (!Committed && File != INVALID_HANDLE_VALUE) DeleteOnClose(File);
    if (File != INVALID_HANDLE_VALUE) CloseHandle(File);
    if (!Committed && !Temporary.empty()) DeleteFileW(Temporary.c_str());
    if (!Temporary.empty()) {
      PendingFile = INVALID_HANDLE_VALUE;
      PendingPath[0] = L'\0';
      SetTerminationCleanup(nullptr);
    }
  }

  // The file is named by the target's name once it is complete: the hidden
  // attribute goes, and the file is closed and moved over the target.
  ReplaceFailure Finish() {
    FILE_BASIC_INFO Basic = {};
    Basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!calls::SetInformation(File, FileBasicInfo, &Basic, sizeof Basic)) {
      return {"cannot set the file's attributes", LastSystemError()};
    }
    if (!calls::Flush(File)) return {"cannot flush to disk", LastSystemError()};
    {
      const TerminationDeferred Deferred;
      const BOOL Closed = calls::Close(File);
      File = INVALID_HANDLE_VALUE;
      PendingFile = INVALID_HANDLE_VALUE;
      if (!Closed) return {"cannot write", LastSystemError()};
    }
    const std::wstring To = FullPath(Wide(Target)), From = FullPath(Temporary);
    const BOOL Moved = Replaces ? calls::Replace(To, From) : calls::Move(From, To);
    if (!Moved) return {"cannot rename", LastSystemError()};
    return {};
  }
};

FileReplacement::FileReplacement(std::unique_ptr<State> Replacing) : State_(std::move(Replacing)) {}

FileReplacement::~FileReplacement() = default;

std::unique_ptr<FileReplacement> FileReplacement::Begin(const std::string& Target, ReplaceFailure& Failure) {
  auto Replacing = std::make_unique<State>();
  Replacing->Target = Target;
  const std::string Directory = DirectoryOf(Target);
  const std::string Name = FileNameOf(Target);
  Replacing->Replaces = GetFileAttributesW(Wide(Target).c_str()) != INVALID_FILE_ATTRIBUTES;
  RemoveAbandonedTemporaries(Directory, Name);
  SystemError Error = NameTakenError();
  for (int Attempt = 0; Attempt < 100 && Error.Code == static_cast<int>(ERROR_FILE_EXISTS); ++Attempt) {
    // The name is the replacement's before the file has it, so that nothing
    // thrown between the two can leave a file whose name nobody holds.
    std::wstring& Candidate = Replacing->Temporary;
    Candidate = Wide(JoinPath(Directory, RandomTemporaryName(Name)));
    if (Candidate.size() >= sizeof PendingPath / sizeof PendingPath[0]) {
      Candidate.clear();
      break;
    }
    const TerminationDeferred Deferred;
    // Not shared: no other run can open it, nor remove it, while it is open.
    const HANDLE File = calls::CreateFile(Candidate, GENERIC_WRITE | DELETE, 0, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN);
    Error = LastSystemError();
    if (File == INVALID_HANDLE_VALUE) {
      Candidate.clear();
      continue;
    }
    Replacing->File = File;
    PendingFile = File;
    std::memcpy(PendingPath, Candidate.c_str(), (Candidate.size() + 1) * sizeof(wchar_t));
    SetTerminationCleanup(RemovePendingTemporary);
    return std::unique_ptr<FileReplacement>(new FileReplacement(std::move(Replacing)));
  }
  Failure = {"cannot create a temporary file", Error};
  return nullptr;
}

bool FileReplacement::Write(const char* Bytes, size_t Size, SystemError& Error) {
  return WriteText(State_->File, Bytes, Size, Error);
}

// The move writes through to disk: nothing to start early.
void FileReplacement::Written(uint64_t) {}

bool FileReplacement::DescriptorsFree(unsigned) const { return true; }

ReplaceFailure FileReplacement::Commit(SystemError WriteError, SystemError&) {
  State& Replacing = *State_;
  const ReplaceFailure Failure = WriteError ? ReplaceFailure{"cannot write", WriteError} : Replacing.Finish();
  Replacing.Committed = !Failure;
  return Failure;
}

}  // namespace platform
