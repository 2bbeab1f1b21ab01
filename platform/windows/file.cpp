// platform/windows/file.cpp: status by GetFileInformationByHandle, whole files by ReadFile.
#include "platform/file.h"
#include "platform/whole_file.h"
#include "platform/windows/calls.h"

#include <algorithm>
#include <new>

namespace platform {

namespace {

// Finds out what a path or an open handle is, and reads whole files and streams into memory. A
// path is opened once and its kind, identity and size are asked of that handle, so a file read
// whole is the very one that was examined, even if the name is given to another meanwhile. Regular
// files are read with their size known beforehand; streams have no size to ask for, so they are
// read block by block until they end. Errors are fetched before the handle is closed, since
// closing may change the thread's last error.
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

struct OpenedStatus {
  FileKind Kind = FileKind::Other;
  FileIdentity Identity;
  uint64_t Size = 0;
};

// What the open File is: a directory, a file on a disk, or anything else (a
// console, a pipe, a device).
bool StatusOfOpen(HANDLE File, OpenedStatus& Status) {
  // Anything but a disk file keeps the default identity and a size of 0: only files on a disk are
  // asked for them.
  BY_HANDLE_FILE_INFORMATION Information;
  if (GetFileType(File) != FILE_TYPE_DISK) {
    Status.Kind = FileKind::Other;
    return true;
  }
  if (!GetFileInformationByHandle(File, &Information)) return false;
  Status.Kind = (Information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Directory : FileKind::Regular;
  // The volume's serial number goes with the index because an index is unique only within one
  // volume. Each 64-bit value comes in two halves: high 1 and low 5 make 4294967301. Widening
  // before the shift keeps the high half from being lost.
  Status.Identity = {Information.dwVolumeSerialNumber,
                     (uint64_t{Information.nFileIndexHigh} << 32) | Information.nFileIndexLow};
  Status.Size = (uint64_t{Information.nFileSizeHigh} << 32) | Information.nFileSizeLow;
  return true;
}

// Reads from File into Bytes until Size bytes are there or the file ends.
// False, with Read's fault, when a read fails.
bool ReadUpTo(HANDLE File, char* Bytes, size_t Size, FileRead& Read) {
  while (Read.Size < Size) {
    // ReadFile takes a 32-bit count, so a request is held to 1 GiB: 2.5 GiB left is asked for as
    // 1, 1 and 0.5 GiB.
    const DWORD Chunk = static_cast<DWORD>(std::min<size_t>(Size - Read.Size, size_t{1} << 30));
    DWORD Count = 0;
    if (!ReadFile(File, Bytes + Read.Size, Chunk, &Count, nullptr)) {
      Read = FailedRead(ReadFault::System, LastSystemError());
      return false;
    }
    // A read of no bytes is the end of the file. It counts as success, with Read.Size telling how
    // much there was.
    if (Count == 0) return true;
    Read.Size += Count;
  }
  return true;
}

FileRead ReadOpenFile(HANDLE File, const OpenedStatus& Status, uint64_t Largest, const ReadRoom& Room,
                      const ReadScreen& Screen) {
  // A directory gets this far because it is opened with backup semantics; it is turned away here
  // before any read.
  if (Status.Kind != FileKind::Regular) return FailedRead(ReadFault::NotRegular);
  return ReadIntoRoom(Status.Size, Largest, Room, Screen,
                      [File](char* Bytes, size_t Size, FileRead& Read) { return ReadUpTo(File, Bytes, Size, Read); });
}

// Path opened to be read, or for its status alone (a directory too).
HANDLE OpenForReading(const std::string& Path, bool StatusOnly) {
  // No access rights are needed to ask for attributes, so a status can be had of a file that may
  // not be read. Without backup semantics CreateFile refuses directories.
  return calls::CreateFile(Wide(Path), StatusOnly ? 0 : GENERIC_READ, ShareAll, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | (StatusOnly ? 0 : FILE_FLAG_SEQUENTIAL_SCAN));
}

}  // namespace

bool StatusOf(const std::string& Path, FileStatus& Status, SystemError& Error) {
  const HANDLE File = OpenForReading(Path, true);
  if (File == INVALID_HANDLE_VALUE) {
    Error = LastSystemError();
    return false;
  }
  OpenedStatus Opened;
  const bool Known = StatusOfOpen(File, Opened);
  if (!Known) Error = LastSystemError();
  CloseHandle(File);
  // Filled in on failure too, then with the defaults: kind Other and size 0.
  Status.Kind = Opened.Kind;
  Status.Identity = Opened.Identity;
  Status.Size = Opened.Size;
  return Known;
}

bool StandardOutputStatus(FileStatus& Status, SystemError& Error) {
  const HANDLE Output = GetStdHandle(STD_OUTPUT_HANDLE);
  OpenedStatus Opened;
  // The handle is null when the process has no standard output. It is borrowed from the process,
  // so it is not closed here.
  if (Output == INVALID_HANDLE_VALUE || Output == nullptr || !StatusOfOpen(Output, Opened)) {
    Error = LastSystemError();
    return false;
  }
  Status.Kind = Opened.Kind;
  Status.Identity = Opened.Identity;
  Status.Size = Opened.Size;
  return true;
}

FileRead ReadWholeFile(const std::string& Path, uint64_t Largest, const ReadRoom& Room, const ReadScreen& Screen) {
  const HANDLE File = OpenForReading(Path, false);
  if (File == INVALID_HANDLE_VALUE) return FailedRead(ReadFault::System, LastSystemError());
  OpenedStatus Status;
  FileRead Read;
  if (!StatusOfOpen(File, Status)) {
    Read = FailedRead(ReadFault::System, LastSystemError());
  } else {
    Read = ReadOpenFile(File, Status, Largest, Room, Screen);
    // Set after the read, whose result replaces Read as a whole; a file refused or only partly
    // read still carries its identity.
    Read.Identity = Status.Identity;
  }
  CloseHandle(File);
  return Read;
}

// A path that cannot be opened is not a stream: the error is dropped.
bool IsStreamInput(const std::string& Path) {
  if (Path == "-") return true;
  FileStatus Status;
  SystemError Ignored;
  return StatusOf(Path, Status, Ignored) && Status.Kind == FileKind::Other;
}

FileRead ReadWholeStream(const std::string& Path, uint64_t Largest, std::string& Bytes, const ReadScreen& Screen) {
  const bool Standard = Path == "-";
  const HANDLE File = Standard ? GetStdHandle(STD_INPUT_HANDLE) : OpenForReading(Path, false);
  if (File == INVALID_HANDLE_VALUE || File == nullptr) return FailedRead(ReadFault::System, LastSystemError());
  FileRead Read;
  try {
    char Block[1 << 16];
    for (;;) {
      DWORD Count = 0;
      if (!ReadFile(File, Block, sizeof Block, &Count, nullptr)) {
        // The writer closing its end of a pipe is the stream's end.
        if (GetLastError() != ERROR_BROKEN_PIPE) Read = FailedRead(ReadFault::System, LastSystemError());
        break;
      }
      if (Count == 0) break;
      // The limit covers what Bytes held on entry. With Largest 100000 and two full blocks of
      // 65536, the second is refused and Bytes keeps the first.
      if (Bytes.size() + Count > Largest) {
        Read = FailedRead(ReadFault::TooLarge);
        break;
      }
      Bytes.append(Block, Count);
      // A screen that returns false ends the reading without a fault, and the block it saw stays
      // in Bytes.
      if (Screen && !Screen(Block, Count)) break;
    }
  } catch (const std::bad_alloc&) {
    // Caught here so that the handle is still closed below.
    Read = FailedRead(ReadFault::OutOfMemory);
  }
  if (!Standard) CloseHandle(File);
  Read.Size = Bytes.size();
  return Read;
}

}  // namespace platform
