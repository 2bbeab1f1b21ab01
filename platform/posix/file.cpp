// platform/posix/file.cpp: status by stat, whole files by open, fstat and read.
#include "platform/file.h"
#include "platform/posix/calls.h"
#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace platform {

namespace {

FileKind KindOf(const struct stat& Status) {
  if (S_ISREG(Status.st_mode)) return FileKind::Regular;
  if (S_ISDIR(Status.st_mode)) return FileKind::Directory;
  return FileKind::Other;
}

FileIdentity IdentityOf(const struct stat& Status) {
  return {static_cast<uint64_t>(Status.st_dev), static_cast<uint64_t>(Status.st_ino)};
}

// Reads from File into Bytes until Size bytes are there or the file ends.
// False, with Read's fault, when a read fails.
bool ReadUpTo(int File, char* Bytes, size_t Size, FileRead& Read) {
  while (Read.Size < Size) {
    const ssize_t Count = read(File, Bytes + Read.Size, Size - Read.Size);
    if (Count == 0) return true;
    if (Count < 0 && errno != EINTR) {
      Read = FailedRead(ReadFault::System, LastSystemError());
      return false;
    }
    if (Count > 0) Read.Size += static_cast<size_t>(Count);
  }
  return true;
}

// Reads the open regular file of Status whole.
FileRead ReadOpenFile(int File, const struct stat& Status, uint64_t Largest, const ReadRoom& Room,
                      const ReadScreen& Screen) {
  if (!S_ISREG(Status.st_mode)) return FailedRead(ReadFault::NotRegular);
  return ReadIntoRoom(static_cast<uint64_t>(Status.st_size), Largest, Room, Screen,
                      [File](char* Bytes, size_t Size, FileRead& Read) { return ReadUpTo(File, Bytes, Size, Read); });
}

}  // namespace

namespace {

// Status from what stat or fstat found: false, with Error, when the call failed.
bool StatusFound(int Called, const struct stat& Found, FileStatus& Status, SystemError& Error) {
  if (Called != 0) {
    Error = LastSystemError();
    return false;
  }
  Status.Kind = KindOf(Found);
  Status.Identity = IdentityOf(Found);
  Status.Size = static_cast<uint64_t>(Found.st_size);
  return true;
}

}  // namespace

bool StatusOf(const std::string& Path, FileStatus& Status, SystemError& Error) {
  struct stat Found;
  return StatusFound(stat(Path.c_str(), &Found), Found, Status, Error);
}

bool StandardOutputStatus(FileStatus& Status, SystemError& Error) {
  struct stat Found;
  return StatusFound(fstat(STDOUT_FILENO, &Found), Found, Status, Error);
}

FileRead ReadWholeFile(const std::string& Path, uint64_t Largest, const ReadRoom& Room, const ReadScreen& Screen) {
  // Non-blocking, so that opening a FIFO or device never waits; only a
  // regular file is read.
  const int File = calls::Open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (File < 0) return FailedRead(ReadFault::System, LastSystemError());
  struct stat Status;
  FileRead Read;
  if (fstat(File, &Status) != 0) {
    Read = FailedRead(ReadFault::System, LastSystemError());
  } else {
    Read = ReadOpenFile(File, Status, Largest, Room, Screen);
    Read.Identity = IdentityOf(Status);
  }
  calls::Close(File);
  return Read;
}

bool IsStreamInput(const std::string& Path) {
  if (Path == "-") return true;
  struct stat Status;
  return stat(Path.c_str(), &Status) == 0 && !S_ISREG(Status.st_mode) && !S_ISDIR(Status.st_mode);
}

FileRead ReadWholeStream(const std::string& Path, uint64_t Largest, std::string& Bytes, const ReadScreen& Screen) {
  // Blocking, for a stream is read as its writer writes it.
  const int File = Path == "-" ? STDIN_FILENO : calls::Open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (File < 0) return FailedRead(ReadFault::System, LastSystemError());
  FileRead Read;
  try {
    char Block[1 << 16];
    for (;;) {
      const ssize_t Count = read(File, Block, sizeof Block);
      if (Count == 0) break;
      if (Count < 0 && errno == EINTR) continue;
      if (Count < 0) {
        Read = FailedRead(ReadFault::System, LastSystemError());
        break;
      }
      if (Bytes.size() + static_cast<uint64_t>(Count) > Largest) {
        Read = FailedRead(ReadFault::TooLarge);
        break;
      }
      Bytes.append(Block, static_cast<size_t>(Count));
      if (Screen && !Screen(Block, static_cast<size_t>(Count))) break;
    }
  } catch (const std::bad_alloc&) {
    Read = FailedRead(ReadFault::OutOfMemory);
  }
  if (File != STDIN_FILENO) close(File);
  Read.Size = Bytes.size();
  return Read;
}

}  // namespace platform
