// app/save.cpp: atomic, durable replacement of the output file.
#include "app/save.h"

#include <fcntl.h>
#include <pthread.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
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

// The descriptor a path names when it is one of the process's own: /dev/stdin,
// /dev/stdout, /dev/stderr, /dev/fd/N or /proc/self/fd/N. -1 for any other path.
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

// The temporary file is hidden, so that a run over the output's directory
// never takes it for a part description file, and its name is cut short
// where it would not fit the file system's limit on names.
std::string TemporaryPattern(const std::string& Path) {
  const size_t Slash = Path.rfind('/');
  std::string Name = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
  const size_t Decoration = std::strlen(".") + std::strlen(".XXXXXX");
  if (Name.size() + Decoration > NAME_MAX) Name.resize(NAME_MAX - Decoration);
  return DirectoryOf(Path) + "/." + Name + ".XXXXXX";
}

// The temporary file's name while it exists, for the signal handler to
// remove: a handler can reach nothing but globals.
char PendingTemporary[PATH_MAX + 1];
volatile std::sig_atomic_t TemporaryPending = 0;
const int EndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void RemoveTemporaryAndEnd(int Signal) {
  if (TemporaryPending) unlink(PendingTemporary);
  std::signal(Signal, SIG_DFL);
  std::raise(Signal);
}

}  // namespace

// While it lives, a signal that ends the process removes the temporary file
// it tracks first.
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

  /// mkstemp on Pattern, the file tracked from the moment it exists.
  int Create(std::string& Pattern) {
    sigset_t Previous;
    pthread_sigmask(SIG_BLOCK, &Ending_, &Previous);
    const int File = mkstemp(&Pattern[0]);
    if (File >= 0 && Pattern.size() <= PATH_MAX) {
      std::memcpy(PendingTemporary, Pattern.c_str(), Pattern.size() + 1);
      TemporaryPending = 1;
    }
    pthread_sigmask(SIG_SETMASK, &Previous, nullptr);
    return File;
  }

  /// The file is gone or renamed: nothing to remove any more.
  void Release() { TemporaryPending = 0; }

 private:
  sigset_t Ending_;
  void (*Previous_[3])(int) = {SIG_ERR, SIG_ERR, SIG_ERR};
};

namespace {

// After the rename the file is saved; a directory that cannot be flushed
// costs only durability.
std::string SyncDirectory(const std::string& Directory) {
  const int Handle = open(Directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Handle < 0 || fsync(Handle) != 0) {
    const std::string Note = std::string("saved, but the directory could not be flushed to disk: ") +
                             std::strerror(errno);
    if (Handle >= 0) close(Handle);
    return Note;
  }
  close(Handle);
  return "";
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

StreamedSave::StreamedSave(std::string Target, std::string Temporary, int File, std::unique_ptr<TemporaryGuard> Guard)
    : Target_(std::move(Target)), Temporary_(std::move(Temporary)), File_(File), Guard_(std::move(Guard)) {}

std::unique_ptr<StreamedSave> StreamedSave::Begin(const std::string& Path, unsigned DescriptorsToLeave) {
  std::string Target;
  SaveResult Refusal;
  if (WayOf(Path, Target, Refusal) != SaveWay::Replace) return nullptr;
  std::unique_ptr<StreamedSave> Save = Create(Target, Refusal);
  if (Save && !DescriptorsFree(Save->File(), DescriptorsToLeave)) return nullptr;
  return Save;
}

std::unique_ptr<StreamedSave> StreamedSave::Create(const std::string& Target, SaveResult& Refusal) {
  std::string Temporary = TemporaryPattern(Target);
  auto Guard = std::make_unique<TemporaryGuard>();
  const int File = Guard->Create(Temporary);
  if (File < 0) {
    Refusal = Failure("cannot create a temporary file", errno);
    return nullptr;
  }
  if (fchmod(File, CreationMode(Target)) != 0) {
    Refusal = Failure("cannot set the file mode", errno);
    close(File);
    unlink(Temporary.c_str());
    return nullptr;
  }
  return std::unique_ptr<StreamedSave>(new StreamedSave(Target, std::move(Temporary), File, std::move(Guard)));
}

StreamedSave::~StreamedSave() {
  if (File_ >= 0) close(File_);
  if (!Committed_) unlink(Temporary_.c_str());
}

void StreamedSave::Written(uint64_t Size) {
  constexpr uint64_t Step = 1u << 20;
  if (File_ < 0 || Size < Started_ + Step) return;
  // Only a hint: what fails here fails again, and is reported, at the flush.
  sync_file_range(File_, static_cast<off64_t>(Started_), static_cast<off64_t>(Size - Started_), SYNC_FILE_RANGE_WRITE);
  Started_ = Size;
}

SaveResult StreamedSave::Commit(int WriteError) {
  SaveResult Result = WriteError != 0 ? Failure("cannot write", WriteError) : Success();
  if (Result && fsync(File_) != 0) Result = Failure("cannot flush to disk", errno);
  if (close(File_) != 0 && Result) Result = Failure("cannot write", errno);
  File_ = -1;
  if (Result && rename(Temporary_.c_str(), Target_.c_str()) != 0) Result = Failure("cannot rename", errno);
  if (!Result) unlink(Temporary_.c_str());
  Committed_ = true;
  Guard_->Release();
  if (!Result) return Result;
  return Success(SyncDirectory(DirectoryOf(Target_)));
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
