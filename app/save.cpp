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

// Write with errno cleared first, so that a writer that fails without a
// system error is told apart.
SaveResult WriteTo(int File, const ContentWriter& Write) {
  errno = 0;
  if (Write(File)) return Success();
  return Failure("cannot write", errno ? errno : EIO);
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

SaveResult WriteTemporary(int File, const std::string& Path, const ContentWriter& Write) {
  if (fchmod(File, CreationMode(Path)) != 0) return Failure("cannot set the file mode", errno);
  const SaveResult Written = WriteTo(File, Write);
  if (!Written) return Written;
  if (fsync(File) != 0) return Failure("cannot flush to disk", errno);
  return Success();
}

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

SaveResult ReplaceAtomically(const std::string& Path, const ContentWriter& Write) {
  std::string Temporary = TemporaryPattern(Path);
  TemporaryGuard Guard;
  const int File = Guard.Create(Temporary);
  if (File < 0) return Failure("cannot create a temporary file", errno);
  SaveResult Result = WriteTemporary(File, Path, Write);
  if (close(File) != 0 && Result) Result = Failure("cannot write", errno);
  if (Result && rename(Temporary.c_str(), Path.c_str()) != 0) Result = Failure("cannot rename", errno);
  if (!Result) unlink(Temporary.c_str());
  Guard.Release();
  if (!Result) return Result;
  return Success(SyncDirectory(DirectoryOf(Path)));
}

}  // namespace

SaveResult SaveFile(const std::string& Path, const ContentWriter& Write) {
  if (Path.empty()) return Failure("cannot open", ENOENT);
  const int Own = OwnDescriptor(Path);
  if (Own >= 0) return WriteToOwnDescriptor(Own, Write);
  const std::string Target = FollowLinks(Path);
  struct stat Status;
  if (stat(Target.c_str(), &Status) == 0 && !S_ISREG(Status.st_mode)) {
    if (S_ISDIR(Status.st_mode)) return Failure("cannot write", EISDIR);
    return WriteInPlace(Target, Write);
  }
  return ReplaceAtomically(Target, Write);
}
