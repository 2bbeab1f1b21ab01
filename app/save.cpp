// app/save.cpp: atomic, durable replacement of the output file.
#include "app/save.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

SaveResult Failure(const char* Step, int Error) {
  SaveResult Result;
  Result.Reason = std::string(Step) + ": " + std::strerror(Error);
  return Result;
}

SaveResult Success(std::string Note = "") {
  SaveResult Result;
  Result.Saved = true;
  Result.Note = std::move(Note);
  return Result;
}

// Why Write failed, as errno says, EIO when it says nothing; 0 when it
// succeeded. errno is cleared first, so that a writer that fails without a
// system error is told apart.
int WriteError(int File, const ContentWriter& Write) {
  errno = 0;
  if (Write(File)) return 0;
  return errno ? errno : EIO;
}

SaveResult WriteTo(int File, const ContentWriter& Write) {
  const int Error = WriteError(File, Write);
  return Error ? Failure("cannot write", Error) : Success();
}

// The descriptor a path names when it is one of the process's own: "-" (standard
// output, as command-line tools have it), /dev/stdin, /dev/stdout, /dev/stderr,
// /dev/fd/N or /proc/self/fd/N. -1 for any other path.
int OwnDescriptor(const std::string& Path) {
  if (Path == "-") return 1;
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

SaveResult WriteToOwnDescriptor(int File, const ContentWriter& Write) {
  if (fcntl(File, F_GETFL) < 0) return Failure("cannot write", errno);
  return WriteTo(File, Write);
}

SaveResult WriteInPlace(const std::string& Path, const ContentWriter& Write) {
  const int File = open(Path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (File < 0) return Failure("cannot open", errno);
  const SaveResult Written = WriteTo(File, Write);
  if (close(File) != 0 && Written) return Failure("cannot write", errno);
  return Written;
}

std::string DirectoryOf(const std::string& Path) {
  const size_t Slash = Path.rfind('/');
  if (Slash == std::string::npos) return ".";
  return Slash == 0 ? "/" : Path.substr(0, Slash);
}

// Where a chain of links ends, followed link by link, so that a dangling
// link gives the path its target is to be created at.
std::string FollowLinks(std::string Path) {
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

mode_t CreationMode(const std::string& Path) {
  struct stat Status;
  if (stat(Path.c_str(), &Status) == 0) return Status.st_mode & 07777;
  const mode_t Mask = umask(0);
  umask(Mask);
  return 0666 & ~Mask;
}

std::string NameOf(const std::string& Path) {
  const size_t Slash = Path.rfind('/');
  return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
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

// The temporary file's name while it has one, for the signal handler to
// remove: a handler can reach nothing but globals.
int PendingDirectory = -1;
char PendingTemporary[PATH_MAX + 1];
volatile std::sig_atomic_t TemporaryPending = 0;
const int EndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void RemoveTemporaryAndEnd(int Signal) {
  if (TemporaryPending) unlinkat(PendingDirectory, PendingTemporary, 0);
  std::signal(Signal, SIG_DFL);
  std::raise(Signal);
}

}  // namespace

// While it lives, a signal that ends the process removes the named temporary
// file it tracks first. A file without a name needs no removing: the system
// frees it with the process, however the process ends.
class TemporaryGuard {
 public:
  TemporaryGuard() {
    sigemptyset(&Ending_);
    for (size_t i = 0; i < 3; ++i) {
      sigaddset(&Ending_, EndingSignals[i]);
      Previous_[i] = std::signal(EndingSignals[i], RemoveTemporaryAndEnd);
    }
  }
  ~TemporaryGuard() {
    TemporaryPending = 0;
    for (size_t i = 0; i < 3; ++i) {
      if (Previous_[i] != SIG_ERR) std::signal(EndingSignals[i], Previous_[i]);
    }
  }
  TemporaryGuard(const TemporaryGuard&) = delete;
  TemporaryGuard& operator=(const TemporaryGuard&) = delete;

  /// A fresh hidden name in Directory, after Prefix, for a temporary file of
  /// Target's: Make(Name) gives the file that name and says whether it did,
  /// setting errno; a name taken already is tried again with another. The
  /// name is tracked from the moment it exists. Empty when no name could be
  /// made, with errno telling why.
  template <typename Maker>
  std::string Name(int Directory, const std::string& Prefix, const std::string& Target, const Maker& Make) {
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
      const std::string Candidate = Prefix + TemporaryName(Target);
      sigset_t Previous;
      pthread_sigmask(SIG_BLOCK, &Ending_, &Previous);
      const bool Made = Make(Candidate);
      const int Error = errno;
      if (Made && Candidate.size() <= PATH_MAX) {
        PendingDirectory = Directory;
        std::memcpy(PendingTemporary, Candidate.c_str(), Candidate.size() + 1);
        TemporaryPending = 1;
      }
      pthread_sigmask(SIG_SETMASK, &Previous, nullptr);
      if (Made) return Candidate;
      if (Error != EEXIST) {
        errno = Error;
        return "";
      }
    }
    errno = EEXIST;
    return "";
  }

  /// The file is gone or renamed: nothing to remove any more.
  void Release() { TemporaryPending = 0; }

 private:
  sigset_t Ending_;
  void (*Previous_[3])(int) = {SIG_ERR, SIG_ERR, SIG_ERR};
};

namespace {

// The output's directory, opened once: every later step is taken relative to
// it, so that a directory renamed during the run takes the file with it. A
// directory that may be written and searched but not read still serves,
// without the flush at the end; ReadError then says why.
int OpenDirectory(const std::string& Directory, int& ReadError) {
  const int Handle = open(Directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Handle >= 0 || errno != EACCES) return Handle;
  ReadError = errno;
  return open(Directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// After the rename the file is saved; a directory that cannot be flushed
// costs only durability.
std::string SyncDirectory(int Directory, const std::string& Prefix, int ReadError) {
  const int Handle =
      Directory != AT_FDCWD ? Directory : open((Prefix + ".").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int Error = ReadError ? ReadError : Handle < 0 || fsync(Handle) != 0 ? errno : 0;
  if (Handle >= 0 && Handle != Directory) close(Handle);
  if (Error == 0) return "";
  return std::string("saved, but the directory could not be flushed to disk: ") + std::strerror(Error);
}

// A file in Directory that has no name yet, where the system can make one and
// name it later (through /proc, which needs no privilege); -1 elsewhere.
int OpenUnnamed(int Directory, const std::string& Prefix) {
  if (access("/proc/self/fd", X_OK) != 0) return -1;
  return openat(Directory, (Prefix + ".").c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
}

// The temporary file for Name in Directory (names in it start with Prefix):
// one without a name where the system allows, else a hidden one, whose name
// goes to Temporary. -1, with errno, when none can be made.
int CreateTemporary(int Directory, const std::string& Prefix, const std::string& Name, TemporaryGuard& Guard,
                    std::string& Temporary) {
  int File = OpenUnnamed(Directory, Prefix);
  if (File >= 0) return File;
  Temporary = Guard.Name(Directory, Prefix, Name, [Directory, &File](const std::string& Candidate) {
    File = openat(Directory, Candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    return File >= 0;
  });
  return File;
}

// How a save to a path goes.
enum class SaveWay { Refused, OwnDescriptor, InPlace, Replace };

// Where the save goes (the target of any links) and how; a refusal comes
// with its reason.
SaveWay WayOf(const std::string& Path, std::string& Target, SaveResult& Refusal) {
  if (Path.empty()) {
    Refusal = Failure("cannot open", ENOENT);
    return SaveWay::Refused;
  }
  if (OwnDescriptor(Path) >= 0) return SaveWay::OwnDescriptor;
  Target = FollowLinks(Path);
  struct stat Status;
  if (stat(Target.c_str(), &Status) == 0 && !S_ISREG(Status.st_mode)) {
    if (!S_ISDIR(Status.st_mode)) return SaveWay::InPlace;
    Refusal = Failure("cannot write", EISDIR);
    return SaveWay::Refused;
  }
  return SaveWay::Replace;
}

// Whether Count more descriptors could be opened now, found by taking them.
bool DescriptorsFree(int File, unsigned Count) {
  std::vector<int> Taken;
  for (unsigned i = 0; i < Count; ++i) {
    const int Copy = fcntl(File, F_DUPFD_CLOEXEC, 0);
    if (Copy < 0) break;
    Taken.push_back(Copy);
  }
  for (int Copy : Taken) close(Copy);
  return Taken.size() == Count;
}

}  // namespace

StreamedSave::StreamedSave(int Directory, std::string Prefix, int DirectoryReadError, std::string Name,
                           std::string Temporary, int File, std::unique_ptr<TemporaryGuard> Guard)
    : Directory_(Directory),
      Prefix_(std::move(Prefix)),
      DirectoryReadError_(DirectoryReadError),
      Name_(std::move(Name)),
      Temporary_(std::move(Temporary)),
      File_(File),
      Guard_(std::move(Guard)) {}

std::unique_ptr<StreamedSave> StreamedSave::Begin(const std::string& Path, unsigned DescriptorsToLeave) {
  std::string Target;
  SaveResult Refusal;
  if (WayOf(Path, Target, Refusal) != SaveWay::Replace) return nullptr;
  std::unique_ptr<StreamedSave> Save = Create(Target, Refusal);
  if (Save && !DescriptorsFree(Save->File(), DescriptorsToLeave)) return nullptr;
  return Save;
}

std::unique_ptr<StreamedSave> StreamedSave::Create(const std::string& Target, SaveResult& Refusal) {
  auto Guard = std::make_unique<TemporaryGuard>();
  int ReadError = 0;
  std::string Prefix;
  std::string Temporary;
  int Directory = OpenDirectory(DirectoryOf(Target), ReadError);
  int File = Directory >= 0 ? CreateTemporary(Directory, Prefix, NameOf(Target), *Guard, Temporary) : -1;
  if (File < 0 && (errno == EMFILE || errno == ENFILE)) {
    // No descriptor to spare for the directory as well: the steps go by path.
    if (Directory >= 0) close(Directory);
    Directory = AT_FDCWD;
    ReadError = 0;
    Prefix = DirectoryOf(Target) + "/";
    File = CreateTemporary(Directory, Prefix, NameOf(Target), *Guard, Temporary);
  }
  if (File < 0) {
    Refusal = Failure("cannot create a temporary file", errno);
    if (Directory >= 0) close(Directory);
    return nullptr;
  }
  // The save owns the directory and the file from here, and closes them.
  auto Save = std::unique_ptr<StreamedSave>(new StreamedSave(Directory, Prefix, ReadError, Prefix + NameOf(Target),
                                                             std::move(Temporary), File, std::move(Guard)));
  if (fchmod(File, CreationMode(Target)) != 0) {
    Refusal = Failure("cannot set the file mode", errno);
    return nullptr;
  }
  return Save;
}

StreamedSave::~StreamedSave() {
  if (File_ >= 0) close(File_);
  if (!Committed_ && !Temporary_.empty()) unlinkat(Directory_, Temporary_.c_str(), 0);
  if (Directory_ != AT_FDCWD) close(Directory_);
}

void StreamedSave::Written(uint64_t Size) {
  constexpr uint64_t Step = 1u << 20;
  if (File_ < 0 || Size < Started_ + Step) return;
  // Only a hint: what fails here fails again, and is reported, at the flush.
  sync_file_range(File_, static_cast<off64_t>(Started_), static_cast<off64_t>(Size - Started_), SYNC_FILE_RANGE_WRITE);
  Started_ = Size;
}

// The complete file, still without a name, gets a temporary one to be
// renamed from: a name cannot be given over an existing file.
SaveResult StreamedSave::NameFile() {
  if (!Temporary_.empty()) return Success();
  const std::string Self = "/proc/self/fd/" + std::to_string(File_);
  Temporary_ = Guard_->Name(Directory_, Prefix_, NameOf(Name_), [this, &Self](const std::string& Name) {
    return linkat(AT_FDCWD, Self.c_str(), Directory_, Name.c_str(), AT_SYMLINK_FOLLOW) == 0;
  });
  return Temporary_.empty() ? Failure("cannot name the file", errno) : Success();
}

SaveResult StreamedSave::Commit(int WriteError) {
  SaveResult Result = WriteError != 0 ? Failure("cannot write", WriteError) : Success();
  if (Result && fsync(File_) != 0) Result = Failure("cannot flush to disk", errno);
  if (Result) Result = NameFile();
  if (close(File_) != 0 && Result) Result = Failure("cannot write", errno);
  File_ = -1;
  if (Result && renameat(Directory_, Temporary_.c_str(), Directory_, Name_.c_str()) != 0) {
    Result = Failure("cannot rename", errno);
  }
  if (!Result && !Temporary_.empty()) unlinkat(Directory_, Temporary_.c_str(), 0);
  Committed_ = true;
  Guard_->Release();
  if (!Result) return Result;
  return Success(SyncDirectory(Directory_, Prefix_, DirectoryReadError_));
}

SaveResult SaveFile(const std::string& Path, const ContentWriter& Write) {
  std::string Target;
  SaveResult Refusal;
  switch (WayOf(Path, Target, Refusal)) {
    case SaveWay::Refused:
      return Refusal;
    case SaveWay::OwnDescriptor:
      return WriteToOwnDescriptor(OwnDescriptor(Path), Write);
    case SaveWay::InPlace:
      return WriteInPlace(Target, Write);
    case SaveWay::Replace:
      break;
  }
  std::unique_ptr<StreamedSave> Save = StreamedSave::Create(Target, Refusal);
  if (!Save) return Refusal;
  return Save->Commit(WriteError(Save->File(), Write));
}
