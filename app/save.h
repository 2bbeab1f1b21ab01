// app/save.h: write the aggregate document so that a failure never leaves a partial file.
#pragma once

#include <functional>
#include <string>

/// Writes the whole content to an open file descriptor; false when a write fails.
using ContentWriter = std::function<bool(int File)>;

/// Replaces the file at Path with what Write writes: to a temporary file beside it,
/// flushed to disk and renamed over it, so that an earlier file stays intact
/// until the new one is complete. A device or FIFO (such as /dev/stdout) is
/// written directly. A link is followed and its target replaced. The file gets
/// the mode an existing file has, else 0666 less the umask. False on any
/// failure, with the temporary file removed; logs nothing.
bool SaveFile(const std::string& Path, const ContentWriter& Write);
