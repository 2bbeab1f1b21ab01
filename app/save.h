// app/save.h: write the aggregate document so that a failure never leaves a partial file.
#pragma once

#include <functional>
#include <string>

/// Writes the whole content to an open file descriptor; false when a write
/// fails, with errno telling why.
using ContentWriter = std::function<bool(int File)>;

/// What a save did: on failure, the step that failed and the system's error
/// text; on success, Note may say what was given up (the directory not flushed).
struct SaveResult {
  bool Saved = false;
  std::string Reason;
  std::string Note;

  explicit operator bool() const { return Saved; }
};

/// Writes what Write writes to Path.
/// - A regular file (or a new one) is replaced atomically: the content goes to
///   a hidden temporary file beside it, flushed to disk and renamed over it,
///   so the earlier file stays intact until the new one is complete. The file
///   gets the mode an existing file has, else 0666 less the umask. TERM, INT
///   and HUP during the save remove the temporary file before the process ends.
/// - /dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N are
///   written through that open descriptor, as the shell opened it.
/// - A character device, FIFO or socket is written in place.
/// - Links are followed; a dangling link gets its target created.
/// Once the rename is done the save has succeeded. Logs nothing.
SaveResult SaveFile(const std::string& Path, const ContentWriter& Write);
