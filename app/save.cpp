// app/save.cpp: atomic, durable replacement of the output file.
#include "app/save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace {

bool WriteDirectly(const std::string& Path, const ContentWriter& Write) {
  const int File = open(Path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (File < 0) return false;
  const bool Written = Write(File);
  return close(File) == 0 && Written;
}

std::string DirectoryOf(const std::string& Path) {
  const size_t Slash = Path.rfind('/');
  if (Slash == std::string::npos) return ".";
  return Slash == 0 ? "/" : Path.substr(0, Slash);
}

mode_t CreationMode(const std::string& Path) {
  struct stat Status;
  if (stat(Path.c_str(), &Status) == 0) return Status.st_mode & 07777;
  const mode_t Mask = umask(0);
  umask(Mask);
  return 0666 & ~Mask;
}

bool SyncDirectory(const std::string& Directory) {
  const int Handle = open(Directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Handle < 0) return false;
  const bool Synced = fsync(Handle) == 0;
  return close(Handle) == 0 && Synced;
}

// The temporary file is hidden, so that a run over the output's directory
// never takes it for a part description file.
std::string TemporaryPattern(const std::string& Path) {
  const std::string Directory = DirectoryOf(Path);
  const size_t Slash = Path.rfind('/');
  const std::string Name = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
  return Directory + "/." + Name + ".XXXXXX";
}

bool ReplaceAtomically(const std::string& Path, const ContentWriter& Write) {
  std::string Temporary = TemporaryPattern(Path);
  const int File = mkstemp(&Temporary[0]);
  if (File < 0) return false;
  bool Ok = fchmod(File, CreationMode(Path)) == 0 && Write(File) && fsync(File) == 0;
  Ok = close(File) == 0 && Ok;
  Ok = Ok && rename(Temporary.c_str(), Path.c_str()) == 0;
  if (!Ok) {
    unlink(Temporary.c_str());
    return false;
  }
  return SyncDirectory(DirectoryOf(Path));
}

// A link is replaced at its target, not turned into a file of its own.
std::string ResolvedTarget(const std::string& Path) {
  char Resolved[PATH_MAX];
  struct stat Status;
  if (lstat(Path.c_str(), &Status) == 0 && S_ISLNK(Status.st_mode) && realpath(Path.c_str(), Resolved)) {
    return Resolved;
  }
  return Path;
}

}  // namespace

bool SaveFile(const std::string& Path, const ContentWriter& Write) {
  if (Path.empty()) return false;
  const std::string Target = ResolvedTarget(Path);
  struct stat Status;
  if (stat(Target.c_str(), &Status) == 0 && !S_ISREG(Status.st_mode)) {
    if (S_ISDIR(Status.st_mode)) return false;
    return WriteDirectly(Target, Write);
  }
  return ReplaceAtomically(Target, Write);
}
