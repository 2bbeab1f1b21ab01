// app/save.h: write the aggregate document so that a failure never leaves a partial file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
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
///   a temporary file in its directory, flushed to disk and renamed over it,
///   so the earlier file stays intact until the new one is complete. The
///   temporary file has no name until it is complete where the file system
///   allows, so that no way of ending the process leaves it behind; elsewhere
///   it is hidden, and TERM, INT and HUP remove it before the process ends.
///   The directory is opened once and every step taken in it, so a directory
///   renamed meanwhile takes the file along. The file gets the mode an
///   existing file has, else 0666 less the umask.
/// - /dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N are
///   written through that open descriptor, as the shell opened it.
/// - A character device, FIFO or socket is written in place.
/// - Links are followed; a dangling link gets its target created.
/// Once the rename is done the save has succeeded. Logs nothing.
[[nodiscard]] SaveResult SaveFile(const std::string& Path, const ContentWriter& Write);

class TemporaryGuard;

/// A save written while the run goes on, for the usual case of SaveFile: a
/// regular or new file replaced atomically. Begin creates the temporary file
/// at once; the caller writes the content to File(), and Commit flushes it,
/// names it, renames it over the target and flushes the directory, with the
/// reasons SaveFile gives. Until then the earlier file stays intact;
/// destroying the save removes the temporary file.
class StreamedSave {
 public:
  /// Null when Path is no file to replace atomically, when its temporary
  /// file cannot be made, or when holding it open would leave fewer than
  /// DescriptorsToLeave descriptors for the rest of the run: SaveFile at the
  /// end then saves, or says why it cannot.
  static std::unique_ptr<StreamedSave> Begin(const std::string& Path, unsigned DescriptorsToLeave);
  ~StreamedSave();
  StreamedSave(const StreamedSave&) = delete;
  StreamedSave& operator=(const StreamedSave&) = delete;

  int File() const { return File_; }

  /// Starts the first Size bytes written on their way to disk, a megabyte or
  /// more at a time, so that Commit has little left to wait for.
  void Written(uint64_t Size);

  /// WriteError is the errno of the write that failed, 0 when none did.
  [[nodiscard]] SaveResult Commit(int WriteError);

 private:
  friend SaveResult SaveFile(const std::string& Path, const ContentWriter& Write);
  StreamedSave(int Directory, std::string Prefix, int DirectoryReadError, std::string Name, std::string Temporary,
               int File, std::unique_ptr<TemporaryGuard> Guard);
  /// The temporary file for replacing Target; null, with the reason, when it
  /// cannot be made.
  static std::unique_ptr<StreamedSave> Create(const std::string& Target, SaveResult& Refusal);
  SaveResult NameFile();

  int Directory_;           // the target's directory, open; AT_FDCWD when no descriptor was free
  std::string Prefix_;      // with AT_FDCWD, the directory's path and a slash, which every name starts with
  int DirectoryReadError_;  // why it could not be opened for reading (and flushing); 0 when it could
  std::string Name_;        // the target's name in it
  std::string Temporary_;   // the temporary file's name in it; empty while it has none
  int File_;
  std::unique_ptr<TemporaryGuard> Guard_;
  uint64_t Started_ = 0;  // bytes already on their way to disk
  bool Committed_ = false;
};
