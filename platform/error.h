// platform/error.h: an error the operating system reported, and the one rule for a shortage.
#pragma once

#include <string>

namespace platform {

/// An error the system reported for a call: its code as the system gives it
/// (errno here, GetLastError on Windows), 0 for none.
struct SystemError {
  int Code = 0;

  explicit operator bool() const { return Code != 0; }
  /// The system's text for the error ("No such file or directory").
  std::string Text() const;
  /// Whether the call failed for want of memory or descriptors, or was
  /// interrupted: trying again once something is freed may help. The one
  /// rule every reader of input and the save go by.
  bool IsShortage() const;
};

/// The error the last failed system call on this thread left.
SystemError LastSystemError();

/// The errors the layer's callers name: a write to a full disk, a name that is a directory.
SystemError WriteFailedError();
SystemError NoSuchFileError();
SystemError IsDirectoryError();
SystemError NameTakenError();
SystemError OutOfMemoryError();
SystemError TooManyFilesError();

}  // namespace platform
