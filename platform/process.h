// platform/process.h: the process around the programs: its standard streams, signals, crashes,
// cores and threads.
#pragma once

#include <cstddef>

namespace platform {

/// Makes the process safe to write output from, whatever it was started
/// with; call first. A standard stream that was closed is opened on the null
/// device for reading only, so that no file the program opens takes its
/// place (log lines never land in the output) and writes to it still fail as
/// they would have. A broken pipe or a file size limit makes a write fail,
/// to be handled, rather than end the process.
void PrepareStandardStreams();

/// From now on a crash (a fault, an abort) writes Line to standard error as
/// it stands, then goes on as it would have, so that a debugger, a core dump
/// or a sanitizer still sees it. Line must outlive the process.
void ReportCrashesWith(const char* Line);

/// A cleanup run when a signal ends the process (TERM, INT, HUP here;
/// Ctrl-C, Ctrl-Break and console close on Windows), before it ends as it
/// would have. It runs in a signal handler, so it may only make
/// async-signal-safe calls on data it reaches without locks.
using TerminationCleanup = void (*)();

/// Sets the one cleanup run at termination; null for none. A signal the
/// process was started ignoring stays ignored.
void SetTerminationCleanup(TerminationCleanup Cleanup);

/// While it lives, termination signals wait, so that a cleanup never sees
/// half-made state; they are delivered when it goes.
class TerminationDeferred {
 public:
  TerminationDeferred();
  ~TerminationDeferred();
  TerminationDeferred(const TerminationDeferred&) = delete;
  TerminationDeferred& operator=(const TerminationDeferred&) = delete;

 private:
  alignas(16) unsigned char Previous_[128];
};

/// The cores this process may run on; 0 when that cannot be told.
unsigned UsableCores();

/// Threads started from now on get stacks of Size bytes, unless the stack
/// limit is smaller, rather than the limit's (8 MB as a rule), which each
/// holds of the memory the process may use even once it has ended.
void LimitThreadStacks(size_t Size);

/// Writes Line to standard error as it stands, taking no memory; for the
/// line that says memory ran out. What cannot be written is dropped.
void WriteFixedLine(const char* Line);

}  // namespace platform
