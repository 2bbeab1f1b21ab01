// common/save.h: write an output file so that a failure never leaves a partial one.
#pragma once

#include "platform/output.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

/// Writes the whole content to Sink; false, with Error, when a write fails.
using ContentWriter = std::function<bool(platform::ByteSink& Sink, platform::SystemError& Error)>;

/// What a save did: on failure, the step that failed with the system's error
/// text (Reason), and that text alone (Cause); on success, Note may say what
/// was given up (the directory not flushed).
struct SaveResult {
  bool Saved = false;
  std::string Reason;
  std::string Cause;
  std::string Note;

  explicit operator bool() const { return Saved; }
};

/// Writes what Write writes to Path.
/// - "-" and the paths of the process's own streams (/dev/stdout, /dev/fd/N
///   and the like) are written through that stream, as the shell opened it.
/// - A regular file (or a new one) is replaced whole (platform::FileReplacement):
///   the earlier file stays intact until the new one is complete.
/// - A character device, FIFO or socket is written in place.
/// - Links are followed; a dangling link gets its target created. A link in
///   a sticky world-writable directory is refused, as the kernel refuses it
///   to the shell, unless it is the directory owner's or the user's own.
/// Once the rename is done the save has succeeded. Logs nothing.
[[nodiscard]] SaveResult SaveFile(const std::string& Path, const ContentWriter& Write);

/// A save written while the run goes on, for the usual case of SaveFile: a
/// regular or new file replaced whole. Begin makes the temporary file at
/// once; the caller writes the content to Sink(), and Commit finishes the
/// replacement, with the reasons SaveFile gives. Until then the earlier file
/// stays intact; destroying the save discards it.
class StreamedSave {
 public:
  /// Null when Path is no file to replace whole, when its temporary file
  /// cannot be made, or when holding it open would leave fewer than
  /// DescriptorsToLeave descriptors for the rest of the run: SaveFile at the
  /// end then saves, or says why it cannot.
  static std::unique_ptr<StreamedSave> Begin(const std::string& Path, unsigned DescriptorsToLeave);

  platform::ByteSink& Sink() { return *Replacement_; }

  /// The first Size bytes are written: they may start on their way to disk.
  void Written(uint64_t Size) { Replacement_->Written(Size); }

  /// WriteError is why a write failed, none when none did.
  [[nodiscard]] SaveResult Commit(platform::SystemError WriteError);

 private:
  explicit StreamedSave(std::unique_ptr<platform::FileReplacement> Replacement)
      : Replacement_(std::move(Replacement)) {}
  std::unique_ptr<platform::FileReplacement> Replacement_;
};
