// platform/output.h: where bytes are written: standard streams, files written in place, and
// files replaced whole.
#pragma once

#include "platform/error.h"
#include "platform/file.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

/// Somewhere bytes are written to: a standard stream or an open file.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  /// Writes all Size bytes, trying again when interrupted. False, with Error,
  /// when a write fails or writes nothing.
  virtual bool Write(const char* Bytes, size_t Size, SystemError& Error) = 0;
};

/// The process's standard error, for log lines: unbuffered, taking no memory.
ByteSink& StandardError();

/// Flushes the standard output stream (stdout). False when anything written
/// to it since the start failed (a closed stream, a full disk, a reader
/// gone), with Reason the system's error text.
[[nodiscard]] bool FlushStandardOutput(std::string& Reason);

/// Whether Path names one of the process's own open streams (here
/// /dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N),
/// which is written through as the shell opened it.
bool IsOwnStream(const std::string& Path);

/// A sink on the process's standard output, or on the own stream Path names;
/// null, with Error, when that stream is not open.
std::unique_ptr<ByteSink> OpenStandardOutput(SystemError& Error);
std::unique_ptr<ByteSink> OpenOwnStream(const std::string& Path, SystemError& Error);

/// A file written in place (a character device, FIFO or socket), never
/// created: null, with Error, when it cannot be opened. What Path names is
/// opened without following a link, and the kind and identity of what was
/// opened are taken from the open file: null, with Changed, when it is not
/// the file Seen (the identity of what the caller's look at Path found) or
/// is a regular file or directory, put in its place since the look.
/// Close says whether the last of it was written.
class InPlaceFile : public ByteSink {
 public:
  static std::unique_ptr<InPlaceFile> Open(const std::string& Path, const FileIdentity& Seen, SystemError& Error,
                                           bool& Changed);
  ~InPlaceFile() override;
  bool Write(const char* Bytes, size_t Size, SystemError& Error) override;
  [[nodiscard]] bool Close(SystemError& Error);

 private:
  explicit InPlaceFile(int Descriptor) : Descriptor_(Descriptor) {}
  int Descriptor_;
};

/// Where a chain of links from Path ends, followed link by link, so that a
/// dangling link gives the path its target is to be created at. A link is
/// followed only where the kernel follows one for the shell's ">": false,
/// with RefusedLink, for a link in a sticky world-writable directory that
/// belongs to neither the directory's owner nor the user running, which
/// another user may have planted there.
[[nodiscard]] bool FollowLinks(const std::string& Path, std::string& Target, std::string& RefusedLink);

/// The step of a replacement that failed, and why.
struct ReplaceFailure {
  const char* Step = nullptr;  // "cannot create a temporary file", "cannot rename", ...; null when none failed
  SystemError Error;

  explicit operator bool() const { return Step != nullptr; }
};

/// A file replaced whole: its content goes to a temporary file in the
/// target's directory, which Commit flushes to disk, renames over the target
/// and whose directory it flushes; until then the earlier file stays intact,
/// and a replacement destroyed uncommitted leaves nothing. The temporary file
/// has no name until it is complete where the file system allows, so that no
/// way of ending the process leaves it behind; elsewhere it is hidden, and a
/// signal that ends the process (TERM, INT, HUP) removes it first. It is
/// locked while it lives, and Begin removes the temporary files of the
/// target's that no run holds: those a killed run left. The directory is
/// opened once and every step taken in it, so that a directory renamed
/// meanwhile takes the file along. The file gets an existing target's owner
/// and group (where the user may give them), mode and access list; a new
/// one what the shell's ">" would give it (0666 less the umask, or the
/// directory's default access list). A hard link to the target keeps the
/// earlier content: the target's name gets a new file.
class FileReplacement : public ByteSink {
 public:
  /// Null, with the step that failed, when no temporary file can be made.
  static std::unique_ptr<FileReplacement> Begin(const std::string& Target, ReplaceFailure& Failure);
  ~FileReplacement() override;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  bool Write(const char* Bytes, size_t Size, SystemError& Error) override;

  /// Starts the first Size bytes written on their way to disk, a megabyte or
  /// more at a time, so that Commit has little left to wait for.
  void Written(uint64_t Size);

  /// Whether Count more descriptors could be opened now, found by taking them.
  bool DescriptorsFree(unsigned Count) const;

  /// Flushes, names and renames the file over the target, and flushes the
  /// directory. WriteError is why a write failed, none when none did: the
  /// replacement is then discarded. Once the rename is done the replacement
  /// has succeeded; DirectoryNotFlushed then says why the directory could
  /// not be flushed, if it could not.
  [[nodiscard]] ReplaceFailure Commit(SystemError WriteError, SystemError& DirectoryNotFlushed);

 private:
  struct State;
  explicit FileReplacement(std::unique_ptr<State> Replacing);
  std::unique_ptr<State> State_;
};

}  // namespace platform
