// platform/posix/output.cpp: write(2) sinks, and replacement by O_TMPFILE, linkat and renameat,
// or a hidden temporary file where the file system has no unnamed ones; temporary files locked
// with flock(2), so that a later run can tell a killed run's from a live one's.
#include "platform/output.h"

#include "platform/directory.h"

#include "platform/posix/calls.h"

#include "platform/process.h"
#include "platform/temporary_name.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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

// A name for the temporary file that no other run picks.
std::string TemporaryName(const std::string& Name) {
  unsigned char Random[RandomLetters];
  if (getrandom(Random, sizeof Random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof Random)) {
    // No entropy yet: the clock and the process tell runs apart, and a name
    // taken all the same is only tried again.
    struct timespec Now;
    clock_gettime(CLOCK_MONOTONIC, &Now);
    const uint64_t Mixed = static_cast<uint64_t>(Now.tv_nsec) * 2654435761u ^ static_cast<uint64_t>(getpid());
    for (size_t i = 0; i < sizeof Random; ++i) Random[i] = static_cast<unsigned char>(Mixed >> (8 * i));
  }
  return platform::TemporaryName(Name, Random);
}

bool SameFile(const struct stat& One, const struct stat& Other) {
  return One.st_dev == Other.st_dev && One.st_ino == Other.st_ino;
}

// Whether Name in Directory is the open File (not a link, not removed).
bool IsNameOf(int Directory, const char* Name, int File) {
  struct stat Named, Opened;
  return fstatat(Directory, Name, &Named, AT_SYMLINK_NOFOLLOW) == 0 && fstat(File, &Opened) == 0 &&
         SameFile(Named, Opened);
}

// Removes the temporary file Name in Directory when it is the user's and no
// run holds its lock: another user's file is never removed, even by root.
// Only a regular file is opened (opening a device may act on it), and the
// name is removed only while it is still the file whose lock was taken.
void RemoveIfAbandoned(int Directory, const char* Name) {
  struct stat Named;
  if (fstatat(Directory, Name, &Named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(Named.st_mode)) return;
  if (Named.st_uid != geteuid()) return;
  const int File = openat(Directory, Name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (File < 0) return;
  if (flock(File, LOCK_EX | LOCK_NB) == 0 && IsNameOf(Directory, Name, File)) unlinkat(Directory, Name, 0);
  close(File);
}

// Removes the temporary files of the file Name in Directory that no run
// holds: those of a run killed before it could remove its own.
void RemoveAbandonedTemporaries(int Directory, const std::string& Name) {
  const int Listing = calls::OpenAt(Directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Listing < 0) return;
  DIR* const Entries = fdopendir(Listing);
  if (!Entries) {
    close(Listing);
    return;
  }
  const std::string Stem = TemporaryStem(Name);
  while (const dirent* Entry = readdir(Entries)) {
    if (IsTemporaryNameOf(Entry->d_name, Stem)) RemoveIfAbandoned(Directory, Entry->d_name);
  }
  closedir(Entries);
}

// Locks the new temporary File for as long as it is open, so that no later
// run takes it for a killed run's; never waits, so that nobody holding the
// lock can hold the run. False when another holds it: the file is then not
// the run's own. Where the file system has no locks, no run can take one
// either.
bool TakeLock(int File) {
  int Locked;
  while ((Locked = flock(File, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  return Locked == 0 || errno != EWOULDBLOCK;
}

// The temporary file's name while it has one, for the termination cleanup to
// remove: a signal handler can reach nothing but globals.
int PendingDirectory = -1;
char PendingTemporary[PATH_MAX + 1];

void RemovePendingTemporary() { unlinkat(PendingDirectory, PendingTemporary, 0); }

// A fresh hidden name in Directory, after Prefix, for a temporary file of
// Target's: Make(Name) gives the file that name and says whether it did,
// setting errno; a name taken already is tried again with another. The name
// is removed at termination from the moment it exists, and is in Name before
// it does. False, Name empty, when no name could be made, with Error telling
// why.
template <typename Maker>
bool MakeTemporaryName(int Directory, const std::string& Prefix, const std::string& Target, const Maker& Make,
                       std::string& Name, SystemError& Error) {
  for (int Attempt = 0; Attempt < 100; ++Attempt) {
    // The name is the caller's before the file has it, so that nothing
    // thrown between the two can leave a file whose name nobody holds.
    Name = Prefix + TemporaryName(Target);
    bool Made;
    {
      const TerminationDeferred Deferred;
      Made = Make(Name);
      Error = LastSystemError();
      if (Made && Name.size() <= PATH_MAX) {
        PendingDirectory = Directory;
        std::memcpy(PendingTemporary, Name.c_str(), Name.size() + 1);
        SetTerminationCleanup(RemovePendingTemporary);
      }
    }
    if (Made) return true;
    Name.clear();
    if (Error.Code != EEXIST) return false;
  }
  Error = NameTakenError();
  return false;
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
int OpenUnnamed(int Directory, const std::string& Prefix, mode_t Mode) {
  if (access("/proc/self/fd", X_OK) != 0) return -1;
  return calls::OpenAt(Directory, (Prefix + ".").c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, Mode);
}

// What the replacement gets before it takes the target's name: an earlier
// target's owner and group, mode and access list, or for a new target named
// while it was written the mode and access list ">" would give it.
struct Permissions {
  bool Set = false;        // false: the file keeps what it was created with
  bool HasOwner = false;   // an earlier target's owner and group are given where the user may
  struct stat Earlier {};  // with HasOwner, the earlier target's status
  mode_t Mode = 0;
  bool HasAccessList = false;
  std::vector<char> AccessList;  // the system.posix_acl_access value
};

const char AccessListName[] = "system.posix_acl_access";

// Reads the access list of the file at Path, or of the open File where Path is
// empty, into Into: none where it has none. False, with errno, when it
// cannot be read.
bool ReadAccessList(const std::string& Path, int File, Permissions& Into) {
  const auto Get = [&Path, File](void* Value, size_t Size) {
    return Path.empty() ? fgetxattr(File, AccessListName, Value, Size)
                        : getxattr(Path.c_str(), AccessListName, Value, Size);
  };
  const ssize_t Size = Get(nullptr, 0);
  if (Size < 0 && (errno == ENODATA || errno == ENOTSUP)) return true;
  if (Size < 0) return false;
  Into.AccessList.resize(static_cast<size_t>(Size));
  const ssize_t Read = Get(Into.AccessList.data(), Into.AccessList.size());
  if (Read < 0) return false;
  Into.AccessList.resize(static_cast<size_t>(Read));
  Into.HasAccessList = true;
  return true;
}

// What the earlier target Target, of status Earlier, has, for its replacement.
ReplaceFailure EarlierPermissions(const std::string& Target, const struct stat& Earlier, Permissions& Into) {
  Into.Set = Into.HasOwner = true;
  Into.Earlier = Earlier;
  Into.Mode = Earlier.st_mode & 07777;
  if (!ReadAccessList(Target, -1, Into)) return {"cannot read the file's access list", LastSystemError()};
  return {};
}

// What ">" would give a new file in Directory: what an empty file created
// there with mode 0666 gets (the umask, or the directory's default access
// list, applied), seen on one made and removed at once.
bool NewFilePermissions(int Directory, const std::string& Prefix, const std::string& Name, Permissions& Into,
                        SystemError& Error) {
  int Probe = -1;
  std::string Probed;
  const bool Made = MakeTemporaryName(
      Directory, Prefix, Name,
      [Directory, &Probe](const std::string& Candidate) {
        Probe = calls::OpenAt(Directory, Candidate.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        return Probe >= 0;
      },
      Probed, Error);
  if (!Made) return false;
  struct stat Status;
  const bool Read = fstat(Probe, &Status) == 0 && ReadAccessList("", Probe, Into);
  if (!Read) Error = LastSystemError();
  unlinkat(Directory, Probed.c_str(), 0);
  SetTerminationCleanup(nullptr);
  close(Probe);
  Into.Set = Read;
  Into.Mode = Status.st_mode & 07777;
  return Read;
}

// The temporary file for Name in Directory (names in it start with Prefix),
// locked: one without a name where the system allows, created with Mode,
// else a hidden one, whose name goes to Temporary, created with mode 0600 so
// that no other user can open it before it has its permissions; for a new
// target, NewFile then gets what ">" would give. A name whose file another
// holds the lock of, or a later run's cleaning removed before the lock was
// held, is given up for another. -1, with Error, when none can be made.
int CreateTemporary(int Directory, const std::string& Prefix, const std::string& Name, mode_t Mode,
                    Permissions* NewFile, std::string& Temporary, SystemError& Error) {
  int File = OpenUnnamed(Directory, Prefix, Mode);
  if (File >= 0) {
    TakeLock(File);
    return File;
  }
  if (NewFile && !NewFilePermissions(Directory, Prefix, Name, *NewFile, Error)) return -1;
  MakeTemporaryName(
      Directory, Prefix, Name,
      [Directory, &File](const std::string& Candidate) {
        File = calls::OpenAt(Directory, Candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
        if (File < 0) return false;
        const bool Locked = TakeLock(File);
        const bool Named = IsNameOf(Directory, Candidate.c_str(), File);
        if (Locked && Named) return true;
        // Made here, but held by another: never to be written, and no file of this run's to leave.
        if (Named) unlinkat(Directory, Candidate.c_str(), 0);
        close(File);
        File = -1;
        errno = EEXIST;
        return false;
      },
      Temporary, Error);
  return File;
}

// Gives File the permissions it is to have. An earlier target's group that
// cannot be given takes the group's permissions along, and its access list,
// which would give them back, so that no other group gains them.
ReplaceFailure GivePermissions(int File, const Permissions& Given) {
  if (!Given.Set) return {};
  mode_t Mode = Given.Mode;
  bool GroupKept = true;
  if (Given.HasOwner) {
    const struct stat& Earlier = Given.Earlier;
    GroupKept = fchown(File, Earlier.st_uid, Earlier.st_gid) == 0 || fchown(File, -1, Earlier.st_gid) == 0;
  }
  if (!GroupKept) Mode &= ~static_cast<mode_t>(S_IRWXG | S_ISGID);
  if (calls::ChangeMode(File, Mode) != 0) return {"cannot set the file mode", LastSystemError()};
  if (!GroupKept || !Given.HasAccessList) return {};
  if (calls::SetAttribute(File, AccessListName, Given.AccessList.data(), Given.AccessList.size()) != 0) {
    return {"cannot set the file's access list", LastSystemError()};
  }
  return {};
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

std::unique_ptr<InPlaceFile> InPlaceFile::Open(const std::string& Path, const FileIdentity& Seen, SystemError& Error,
                                               bool& Changed) {
  // Opening for writing neither truncates nor writes: a file that took the
  // look's place is left as it is.
  const int Descriptor = calls::Open(Path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
  if (Descriptor < 0) {
    Error = LastSystemError();
    Changed = Error.Code == ELOOP;
    return nullptr;
  }
  struct stat Opened;
  Changed = fstat(Descriptor, &Opened) != 0 || S_ISREG(Opened.st_mode) || S_ISDIR(Opened.st_mode) ||
            FileIdentity{static_cast<uint64_t>(Opened.st_dev), static_cast<uint64_t>(Opened.st_ino)} != Seen;
  if (Changed) {
    calls::Close(Descriptor);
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

namespace {

// Whether the kernel lets a link of status Link in Path's directory be
// followed by the user running: in a sticky world-writable directory only a
// link of the directory's owner or of the user's own is.
bool MayFollow(const std::string& Path, const struct stat& Link) {
  struct stat Directory;
  if (stat(DirectoryOf(Path).c_str(), &Directory) != 0) return true;
  const bool Shared = (Directory.st_mode & S_ISVTX) && (Directory.st_mode & S_IWOTH);
  return !Shared || Link.st_uid == Directory.st_uid || Link.st_uid == geteuid();
}

}  // namespace

bool FollowLinks(const std::string& Start, std::string& Target, std::string& RefusedLink) {
  Target = Start;
  for (int Hops = 0; Hops < 40; ++Hops) {
    struct stat Status;
    if (lstat(Target.c_str(), &Status) != 0 || !S_ISLNK(Status.st_mode)) return true;
    if (!MayFollow(Target, Status)) {
      RefusedLink = Target;
      return false;
    }
    std::string Link(PATH_MAX, '\0');
    const ssize_t Length = readlink(Target.c_str(), &Link[0], Link.size());
    if (Length < 0 || static_cast<size_t>(Length) >= Link.size()) return true;
    Link.resize(static_cast<size_t>(Length));
    Target = Link[0] == '/' ? Link : DirectoryOf(Target) + "/" + Link;
  }
  return true;
}

struct FileReplacement::State {
  int Directory = -1;              // the target's directory, open; AT_FDCWD when no descriptor was free
  std::string Prefix;              // with AT_FDCWD, the directory's path and a slash, which every name starts with
  SystemError DirectoryReadError;  // why it could not be opened for reading (and flushing)
  std::string Name;                // the target's name in it
  std::string Temporary;           // the temporary file's name in it; empty while it has none
  int File = -1;
  Permissions Given;     // what the file gets before it takes the target's name
  uint64_t Started = 0;  // bytes already on their way to disk
  bool Committed = false;

  ~State() {
    if (!Committed && !Temporary.empty()) unlinkat(Directory, Temporary.c_str(), 0);
    if (File >= 0) calls::Close(File);
    if (!Temporary.empty()) SetTerminationCleanup(nullptr);
    if (Directory >= 0 && Directory != AT_FDCWD) calls::Close(Directory);
  }

  // The complete file, still without a name, gets a temporary one to be
  // renamed from: a name cannot be given over an existing file.
  ReplaceFailure NameFile() {
    if (!Temporary.empty()) return {};
    const std::string Self = "/proc/self/fd/" + std::to_string(File);
    SystemError Error;
    if (!MakeTemporaryName(
            Directory, Prefix, FileNameOf(Name),
            [this, &Self](const std::string& Candidate) {
              return calls::LinkAt(AT_FDCWD, Self.c_str(), Directory, Candidate.c_str(), AT_SYMLINK_FOLLOW) == 0;
            },
            Temporary, Error)) {
      return {"cannot name the file", Error};
    }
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
  const std::string Name = FileNameOf(Target);
  struct stat Earlier;
  const bool Replaces = stat(Target.c_str(), &Earlier) == 0;
  // A new file is created as ">" would create it; a replacement is the
  // user's alone until it has the earlier file's permissions.
  const mode_t Mode = Replaces ? 0600 : 0666;
  SystemError Error;
  if (Replaces) Failure = EarlierPermissions(Target, Earlier, Replacing->Given);
  if (Failure) return nullptr;
  Permissions* const NewFile = Replaces ? nullptr : &Replacing->Given;
  Replacing->Directory = OpenDirectory(DirectoryOf(Target), Replacing->DirectoryReadError);
  if (Replacing->Directory < 0) Error = LastSystemError();
  if (Replacing->Directory >= 0) {
    RemoveAbandonedTemporaries(Replacing->Directory, Name);
    Replacing->File = CreateTemporary(Replacing->Directory, "", Name, Mode, NewFile, Replacing->Temporary, Error);
  }
  if (Replacing->File < 0 && IsOutOfDescriptors(Error)) {
    // No descriptor to spare for the directory as well: the steps go by path.
    if (Replacing->Directory >= 0) calls::Close(Replacing->Directory);
    Replacing->Directory = AT_FDCWD;
    Replacing->DirectoryReadError = {};
    Replacing->Prefix = DirectoryOf(Target) + "/";
    Replacing->File = CreateTemporary(AT_FDCWD, Replacing->Prefix, Name, Mode, NewFile, Replacing->Temporary, Error);
  }
  if (Replacing->File < 0) {
    Failure = {"cannot create a temporary file", Error};
    return nullptr;
  }
  Replacing->Name = Replacing->Prefix + Name;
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
  if (!Failure) Failure = GivePermissions(Replacing.File, Replacing.Given);
  if (!Failure && calls::Flush(Replacing.File) != 0) Failure = {"cannot flush to disk", LastSystemError()};
  if (!Failure) Failure = Replacing.NameFile();
  if (!Failure && calls::RenameAt(Replacing.Directory, Replacing.Temporary.c_str(), Replacing.Directory,
                                  Replacing.Name.c_str()) != 0) {
    Failure = {"cannot rename", LastSystemError()};
  }
  if (Failure && !Replacing.Temporary.empty()) unlinkat(Replacing.Directory, Replacing.Temporary.c_str(), 0);
  Replacing.Committed = true;
  if (!Replacing.Temporary.empty()) SetTerminationCleanup(nullptr);
  // The file stays open, and so locked, until it has the target's name: a
  // temporary name without the lock is a killed run's to any later run. The
  // flush has reported whatever writing could fail with, so a close that
  // fails after the rename loses nothing.
  calls::Close(Replacing.File);
  Replacing.File = -1;
  if (Failure) return Failure;
  DirectoryNotFlushed = Replacing.SyncDirectory();
  return {};
}

}  // namespace platform
