// bench/read_files.h: the read floor's work, shared by the floor programs that start from it:
// every part description file read whole into one buffer that is reused, never freed between files.
#pragma once

#include "bench/part_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

/// Reads each part description file under Directory in turn into one reused
/// buffer and hands its bytes to Use(const char*, size_t). False when a file
/// cannot be read whole.
template <typename UseBytes>
bool ReadEveryFile(const std::string& Directory, UseBytes Use) {
  std::vector<char> Buffer;
  for (const std::string& Path : PartFiles(Directory)) {
    const int File = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (File < 0) return false;
    struct stat Status;
    if (fstat(File, &Status) != 0) {
      close(File);
      return false;
    }
    const size_t Size = static_cast<size_t>(Status.st_size);
    if (Buffer.size() < Size) Buffer.resize(Size);
    size_t Read = 0;
    while (Read < Size) {
      const ssize_t Got = read(File, Buffer.data() + Read, Size - Read);
      if (Got <= 0) break;
      Read += static_cast<size_t>(Got);
    }
    close(File);
    if (Read != Size) return false;
    Use(Buffer.data(), Size);
  }
  return true;
}
