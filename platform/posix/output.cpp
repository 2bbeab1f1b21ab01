// platform/posix/output.cpp: write(2) sinks, and replacement by O_TMPFILE, linkat and renameat,
// or a hidden temporary file where the file system has no unnamed ones.
#include "platform/output.h"

#include "platform/posix/calls.h"

#include "platform/process.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace platform {

namespace {

// Writes all Size bytes to Descriptor; a write that writes nothing without
// saying why fails as a write error.
bool WriteAll(int Descriptor, const char* Bytes, size_t Size, SystemError& Error) {
  while (Size > 0) {
    errno = 0;
    const ssize_t Count = calls::Write(Descriptor, Bytes, Size);
    if (Count < 0 && errno == EINTR) continue;
    if (Count <= 0) {
      Error = errno ? LastSystemError() : WriteFailedError();
      return false;
    }
    Bytes += Count;
    Size -= static_cast<size_t>(Count);
  }
  return true;
}

// A sink on a descriptor the process holds and does not close.
class DescriptorSink : public ByteSink {
 public:
  explicit DescriptorSink(int Descriptor) : Descriptor_(Descriptor) {}
  bool Write(const char* Bytes, size_t Size, SystemError& Error) override {
    return WriteAll(Descriptor_, Bytes, Size, Error);
  }

 private:
  int Descriptor_;
};

// The descriptor an own stream's path names; -1 for any other path.
int OwnDescriptor(const std::string& Path) {
  if (Path == "/dev/stdin") return 0;
  if (Path == "/dev/stdout") return 1;
  if (Path == "/dev/stderr") return 2;
  for (const char* Prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    const size_t Length = std::strlen(Prefix);
    if (Path.compare(0, Length, Prefix) != 0 || Path.size() == Length || Path.size() > Length + 9) continue;
    int Number = 0;
    for (size_t i = Length; i < Path.size(); ++i) {
      if (Path[i] < '0' || Path[i] > '9') return -1;
      Number = Number * 10 + (Path[i] - '0');
    }
    return Number;
  }
  return -1;
}

std::unique_ptr<ByteSink> OpenDescriptor(int Descriptor, SystemError& Error) {
  if (fcntl(Descriptor, F_GETFL) < 0) {
    Error = LastSystemError();
    return nullptr;
  }
  return std::make_unique<DescriptorSink>(Descriptor);
}

std::string DirectoryOf(const std::string& Path) {
  const size_t Slash = Path.rfind('/');
  if (Slash == std::string::npos) return ".";
  return Slash == 0 ? "/" : Path.substr(0, Slash);
}

std::string NameOf(const std::string& Path) {
  const size_t Slash = Path.rfind('/');
  return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

mode_t CreationMode(const std::string& Path) {
  struct stat Status;
  if (stat(Path.c_str(), &Status) == 0) return Status.st_mode & 07777;
  const mode_t Mask = umask(0);
  umask(Mask);
  return 0666 & ~Mask;
}

// A name for the temporary file that no other run picks: hidden, so that a
// run over the output's directory never takes it for a part description
// file, and cut short where it would not fit the file system's limit on names.
std::string TemporaryName(const std::string& Name) {
  static const char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char Random[6];
  if (getrandom(Random, sizeof Random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof Random)) {
    // No entropy yet: the clock and the process tell runs apart, and a name
    // taken all the same is only tried again.
    struct timespec Now;
    clock_gettime(CLOCK_MONOTONIC, &Now);
    const uint64_t Mixed = static_cast<uint64_t>(Now.tv_nsec) * 2654435761u ^ static_cast<uint64_t>(getpid());
    for (size_t i = 0; i < sizeof Random; ++i) Random[i] = static_cast<unsigned char>(Mixed >> (8 * i));
  }
  std::string Temporary = "." + Name;
  const size_t Room = NAME_MAX - std::strlen(".") - sizeof Random;
  if (Temporary.size() > Room) Temporary.resize(Room);
  Temporary += '.';
  for (unsigned char Byte : Random) Temporary += Letters[Byte % (sizeof Letters - 1)];
  return Temporary;
}

// The temporary file's name while it has one, for the termination cleanup to
// remove: a signal handler can reach nothing but globals.
int PendingDirectory = -1;
char PendingTemporary[PATH_MAX + 1];

void RemovePendingTemporary() { unlinkat(PendingDirectory, PendingTemporary, 0); }

// A fresh hidden name in Directory, after Prefix, for a temporary file of
// Target's: Make(Name) gives the file that name and says whether it did,
// setting errno; a name taken already is tried again with another. The name
// is removed at termination from the moment it exists. Empty when no name
// could be made, with Error telling why.
template <typename Maker>
std::string MakeTemporaryName(int Directory, const std::string& Prefix, const std::string& Target, const Maker& Make,
                              SystemError& Error) {
  for (int Attempt = 0; Attempt < 100; ++Attempt) {
    const std::string Candidate = Prefix + TemporaryName(Target);
    bool Made;
    {
      const TerminationDeferred Deferred;
      Made = Make(Candidate);
      Error = LastSystemError();
      if (Made && Candidate.size() <= PATH_MAX) {
        PendingDirectory = Directory;
        std::memcpy(PendingTemporary, Candidate.c_str(), Candidate.size() + 1);
        SetTerminationCleanup(RemovePendingTemporary);
      }
    }
    if (Made) return Candidate;
    if (Error.Code != EEXIST) return "";
  }
  Error = NameTakenError();
  return "";
}

// The output's directory, opened once: every later step is taken relative to
// it, so that a directory renamed during the run takes the file with it. A
// directory that may be written and searched but not read still serves,
// without the flush at the end; ReadError then says why.
int OpenDirectory(const std::string& Directory, SystemError& ReadError) {
  const int Handle = calls::Open(Directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Handle >= 0 || errno != EACCES) return Handle;
  ReadError = LastSystemError();
  return calls::Open(Directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// A file in Directory that has no name yet, where the system can make one and
// name it later (through /proc, which needs no privilege); -1 elsewhere.
int OpenUnnamed(int Directory, const std::string& Prefix) {
  if (access("/proc/self/fd", X_OK) != 0) return -1;
  return calls::OpenAt(Directory, (Prefix + ".").c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
}

// The temporary file for Name in Directory (names in it start with Prefix):
// one without a name where the system allows, else a hidden one, whose name
// goes to Temporary. -1, with Error, when none can be made.
int CreateTemporary(int Directory, const std::string& Prefix, const std::string& Name, std::string& Temporary,
                    SystemError& Error) {
  int File = OpenUnnamed(Directory, Prefix);
  if (File >= 0) return File;
  Temporary = MakeTemporaryName(
      Directory, Prefix, Name,
      [Directory, &File](const std::string& Candidate) {
        File = calls::OpenAt(Directory, Candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
        return File >= 0;
      },
      Error);
  return File;
}

bool IsOutOfDescriptors(const SystemError& Error) { return Error.Code == EMFILE || Error.Code == ENFILE; }

}  // namespace

ByteSink& StandardError() {
  static DescriptorSink Sink(STDERR_FILENO);
  return Sink;
}

bool FlushStandardOutput(std::string& Reason) {
  errno = 0;
  const bool Flushed = std::fflush(stdout) == 0;
  if (Flushed && !std::ferror(stdout)) return true;
  // An earlier write that failed left only the stream's error mark, not its errno.
  Reason = Flushed || errno == 0 ? "a write failed" : std::strerror(errno);
  return false;
}

bool IsOwnStream(const std::string& Path) { return OwnDescriptor(Path) >= 0; }

std::unique_ptr<ByteSink> OpenStandardOutput(SystemError& Error) { return OpenDescriptor(STDOUT_FILENO, Error); }

std::unique_ptr<ByteSink> OpenOwnStream(const std::string& Path, SystemError& Error) {
  return OpenDescriptor(OwnDescriptor(Path), Error);
}

std::unique_ptr<InPlaceFile> InPlaceFile::Open(const std::string& Path, SystemError& Error) {
  const int Descriptor = calls::Open(Path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (Descriptor < 0) {
    Error = LastSystemError();
    return nullptr;
  }
  return std::unique_ptr<InPlaceFile>(new InPlaceFile(Descriptor));
}

InPlaceFile::~InPlaceFile() {
  if (Descriptor_ >= 0) calls::Close(Descriptor_);
}

bool InPlaceFile::Write(const char* Bytes, size_t Size, SystemError& Error) {
  return WriteAll(Descriptor_, Bytes, Size, Error);
}

bool InPlaceFile::Close(SystemError& Error) {
  const int Closed = calls::Close(Descriptor_);
  Descriptor_ = -1;
  if (Closed == 0) return true;
  Error = LastSystemError();
  return false;
}

std::string FollowLinks(const std::string& Start) {
  std::string Path = Start;
  for (int Hops = 0; Hops < 40; ++Hops) {
    struct stat Status;
    if (lstat(Path.c_str(), &Status) != 0 || !S_ISLNK(Status.st_mode)) return Path;
    std::string Target(PATH_MAX, '\0');
    const ssize_t Length = readlink(Path.c_str(), &Target[0], Target.size());
    if (Length < 0 || static_cast<size_t>(Length) >= Target.size()) return Path;
    Target.resize(static_cast<size_t>(Length));
    Path = Target[0] == '/' ? Target : DirectoryOf(Path) + "/" + Target;
  }
  return Path;
}

struct FileReplacement::State {
  int Directory = -1;              // the target's directory, open; AT_FDCWD when no descriptor was free
  std::string Prefix;              // with AT_FDCWD, the directory's path and a slash, which every name starts with
  SystemError DirectoryReadError;  // why it could not be opened for reading (and flushing)
  std::string Name;                // the target's name in it
  std::string Temporary;           // the temporary file's name in it; empty while it has none
  int File = -1;
  uint64_t Started = 0;  // bytes already on their way to disk
  bool Committed = false;

  ~State() {
    if (File >= 0) calls::Close(File);
    if (!Committed && !Temporary.empty()) unlinkat(Directory, Temporary.c_str(), 0);
    if (!Temporary.empty()) SetTerminationCleanup(nullptr);
    if (Directory >= 0 && Directory != AT_FDCWD) calls::Close(Directory);
  }

  // The complete file, still without a name, gets a temporary one to be
  // renamed from: a name cannot be given over an existing file.
  ReplaceFailure NameFile() {
    if (!Temporary.empty()) return {};
    const std::string Self = "/proc/self/fd/" + std::to_string(File);
    SystemError Error;
    Temporary = MakeTemporaryName(
        Directory, Prefix, NameOf(Name),
        [this, &Self](const std::string& Candidate) {
          return calls::LinkAt(AT_FDCWD, Self.c_str(), Directory, Candidate.c_str(), AT_SYMLINK_FOLLOW) == 0;
        },
        Error);
    if (Temporary.empty()) return {"cannot name the file", Error};
    return {};
  }

  // After the rename the file is saved; a directory that cannot be flushed
  // costs only durability.
  SystemError SyncDirectory() const {
    if (DirectoryReadError) return DirectoryReadError;
    const int Handle =
        Directory != AT_FDCWD ? Directory : calls::Open((Prefix + ".").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const SystemError Error = Handle < 0 || calls::Flush(Handle) != 0 ? LastSystemError() : SystemError{};
    if (Handle >= 0 && Handle != Directory) calls::Close(Handle);
    return Error;
  }
};

FileReplacement::FileReplacement(std::unique_ptr<State> Replacing) : State_(std::move(Replacing)) {}

FileReplacement::~FileReplacement() = default;

std::unique_ptr<FileReplacement> FileReplacement::Begin(const std::string& Target, ReplaceFailure& Failure) {
  auto Replacing = std::make_unique<State>();
  SystemError Error;
  Replacing->Directory = OpenDirectory(DirectoryOf(Target), Replacing->DirectoryReadError);
  if (Replacing->Directory < 0) Error = LastSystemError();
  if (Replacing->Directory >= 0) {
    Replacing->File = CreateTemporary(Replacing->Directory, "", NameOf(Target), Replacing->Temporary, Error);
  }
  if (Replacing->File < 0 && IsOutOfDescriptors(Error)) {
    // No descriptor to spare for the directory as well: the steps go by path.
    if (Replacing->Directory >= 0) calls::Close(Replacing->Directory);
    Replacing->Directory = AT_FDCWD;
    Replacing->DirectoryReadError = {};
    Replacing->Prefix = DirectoryOf(Target) + "/";
    Replacing->File = CreateTemporary(AT_FDCWD, Replacing->Prefix, NameOf(Target), Replacing->Temporary, Error);
  }
  if (Replacing->File < 0) {
    Failure = {"cannot create a temporary file", Error};
    return nullptr;
  }
  Replacing->Name = Replacing->Prefix + NameOf(Target);
  if (calls::ChangeMode(Replacing->File, CreationMode(Target)) != 0) {
    Failure = {"cannot set the file mode", LastSystemError()};
    return nullptr;
  }
  return std::unique_ptr<FileReplacement>(new FileReplacement(std::move(Replacing)));
}

bool FileReplacement::Write(const char* Bytes, size_t Size, SystemError& Error) {
  return WriteAll(State_->File, Bytes, Size, Error);
}

void FileReplacement::Written(uint64_t Size) {
  constexpr uint64_t Step = 1u << 20;
  if (State_->File < 0 || Size < State_->Started + Step) return;
  // Only a hint: what fails here fails again, and is reported, at the flush.
  sync_file_range(State_->File, static_cast<off64_t>(State_->Started), static_cast<off64_t>(Size - State_->Started),
                  SYNC_FILE_RANGE_WRITE);
  State_->Started = Size;
}

bool FileReplacement::DescriptorsFree(unsigned Count) const {
  std::vector<int> Taken;
  for (unsigned i = 0; i < Count; ++i) {
    const int Copy = calls::Duplicate(State_->File);
    if (Copy < 0) break;
    Taken.push_back(Copy);
  }
  for (int Copy : Taken) calls::Close(Copy);
  return Taken.size() == Count;
}

ReplaceFailure FileReplacement::Commit(SystemError WriteError, SystemError& DirectoryNotFlushed) {
  State& Replacing = *State_;
  ReplaceFailure Failure;
  if (WriteError) Failure = {"cannot write", WriteError};
  if (!Failure && calls::Flush(Replacing.File) != 0) Failure = {"cannot flush to disk", LastSystemError()};
  if (!Failure) Failure = Replacing.NameFile();
  if (calls::Close(Replacing.File) != 0 && !Failure) Failure = {"cannot write", LastSystemError()};
  Replacing.File = -1;
  if (!Failure && calls::RenameAt(Replacing.Directory, Replacing.Temporary.c_str(), Replacing.Directory,
                                  Replacing.Name.c_str()) != 0) {
    Failure = {"cannot rename", LastSystemError()};
  }
  if (Failure && !Replacing.Temporary.empty()) unlinkat(Replacing.Directory, Replacing.Temporary.c_str(), 0);
  Replacing.Committed = true;
  if (!Replacing.Temporary.empty()) SetTerminationCleanup(nullptr);
  if (Failure) return Failure;
  DirectoryNotFlushed = Replacing.SyncDirectory();
  return {};
}

}  // namespace platform
