// platform/file.h: files as the programs read them: identity, status, a whole file at once.
#pragma once

#include "platform/error.h"

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

/// What tells one file from every other while both exist, whatever the path
/// it is reached by: the device and inode here, the volume serial number and
/// file index on Windows. All zero for no file.
struct FileIdentity {
  uint64_t Volume = 0;
  uint64_t Index = 0;

  bool IsFile() const { return Volume != 0 || Index != 0; }
  bool operator==(const FileIdentity& Other) const { return Volume == Other.Volume && Index == Other.Index; }
  bool operator!=(const FileIdentity& Other) const { return !(*this == Other); }
  bool operator<(const FileIdentity& Other) const {
    return Volume != Other.Volume ? Volume < Other.Volume : Index < Other.Index;
  }
};

enum class FileKind { Regular, Directory, Other };

struct FileStatus {
  FileKind Kind = FileKind::Other;
  FileIdentity Identity;
  uint64_t Size = 0;  // in bytes, for a regular file
};

/// The status of what Path names, links followed; false, with Error, when
/// it cannot be had (no such file, a path too long, no permission).
bool StatusOf(const std::string& Path, FileStatus& Status, SystemError& Error);

/// The status of what the process's standard output is open on; false, with
/// Error, when it is not open.
bool StandardOutputStatus(FileStatus& Status, SystemError& Error);

/// How reading a whole file went.
enum class ReadFault {
  None,
  System,       // the system could not open or read it; Error says why
  NotRegular,   // a directory, FIFO, device or socket
  TooLarge,     // larger than the most the caller takes
  OutOfMemory,  // Room gave no room
};

struct FileRead {
  ReadFault Fault = ReadFault::None;
  SystemError Error;
  FileIdentity Identity;  // the file opened, whether it was read or not
  size_t Size = 0;        // the bytes read, which a file growing meanwhile never exceeds its size at the open

  explicit operator bool() const { return Fault == ReadFault::None; }
};

/// Room for Size bytes that a read fills; null when there is none. The caller owns it.
using ReadRoom = std::function<char*(size_t Size)>;

/// Whether a read goes on past its first ScreenedBlock bytes (Bytes, Size):
/// false when what they hold already decides what the caller makes of the file.
using ReadScreen = std::function<bool(const char* Bytes, size_t Size)>;
constexpr size_t ScreenedBlock = size_t{1} << 16;

/// Reads the regular file Path whole into the room Room makes for its size,
/// when that is at most Largest bytes. Opening never blocks, so a FIFO or
/// device without a writer fails at once as no regular file; an interrupted
/// read is tried again. The file is closed before it returns. With Screen, a
/// file larger than ScreenedBlock is read that far first, and no further
/// when Screen says so: Size is then the block's.
FileRead ReadWholeFile(const std::string& Path, uint64_t Largest, const ReadRoom& Room,
                       const ReadScreen& Screen = nullptr);

/// Whether Path names something to be read as a stream rather than as a
/// regular file: "-", the process's standard input, or a pipe, FIFO, socket
/// or character device (a process substitution, /dev/stdin).
bool IsStreamInput(const std::string& Path);

/// Reads the stream Path names ("-": standard input) to its end into Bytes,
/// waiting for its writer, as long as it holds at most Largest bytes: beyond
/// that it fails as TooLarge, having read no more than Largest and a block.
/// Memory running out fails it as OutOfMemory. With Screen, each block read
/// is shown to it, and the read stops after the first it says ends it (a
/// success: what was read is in Bytes). Read once: a stream cannot be read
/// again.
FileRead ReadWholeStream(const std::string& Path, uint64_t Largest, std::string& Bytes,
                         const ReadScreen& Screen = nullptr);

}  // namespace platform
