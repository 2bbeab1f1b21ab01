// platform/posix/error.cpp: errno and its text.
#include "platform/error.h"

#include <cerrno>
#include <cstring>

namespace platform {

// Copied into a string, since strerror's buffer may be overwritten by a later call.
std::string SystemError::Text() const { return std::strerror(Code); }

// Conditions that may pass, unlike a missing file or a refused permission.
bool SystemError::IsShortage() const {
  return Code == EMFILE || Code == ENFILE || Code == ENOMEM || Code == EINTR || Code == EAGAIN || Code == ENOBUFS;
}

// Call before anything else that may change errno.
SystemError LastSystemError() { return {errno}; }

// Fixed codes, independent of the current errno.
SystemError WriteFailedError() { return {EIO}; }
SystemError NoSuchFileError() { return {ENOENT}; }
SystemError IsDirectoryError() { return {EISDIR}; }
SystemError NameTakenError() { return {EEXIST}; }
SystemError OutOfMemoryError() { return {ENOMEM}; }
SystemError TooManyFilesError() { return {EMFILE}; }

}  // namespace platform
