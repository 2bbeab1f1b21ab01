// common/session.cpp: what both programs do around their run: the process set-up, the library, the last catch.
#include "common/session.h"

#include "extract/logging.h"
#include "extract/wx_conversion.h"
#include "platform/memory.h"
#include "platform/process.h"
#include "xml/memory.h"

#include <wx/app.h>
#include <wx/intl.h>
#include <wx/log.h>

#include <cstdio>
#include <exception>

namespace {

// A crash (inside a library that fails an allocation it does not check, say)
// is still a failure the user is told of. The output file was never named,
// so nothing of the run is left behind.
const char CrashLine[] = "Error: Unexpected failure: the program crashed, aborting.\n";

// Threads take stacks of this size rather than the stack limit's: the C
// library keeps the stacks of ended threads for reuse, each held of the memory
// the process may use. The loader threads recurse nowhere: they run under a
// stack limit of 64 KB.
constexpr size_t ThreadStackSize = size_t{512} << 10;

}  // namespace

void PrepareProcess() {
  SetAsideMemoryReserve();
  platform::PrepareStandardStreams();
  platform::LimitThreadStacks(ThreadStackSize);
  platform::ReportCrashesWith(CrashLine);
}

ConsoleSession::BuildCheck::BuildCheck() { wxAppConsole::CheckBuildOptions(WX_BUILD_OPTIONS_SIGNATURE, "program"); }

ConsoleSession::ConsoleSession() : Initializer_(Argc_, static_cast<wxChar**>(nullptr)) {
  if (IsOk()) InstallByteLogging();
}

void LogLoadShortage(const std::string& Path, const LoadResult& Result) {
  LogError("Failed to load XML file \"%s\": %s, aborting.", Path, Result.Reason);
}

void LogUnexpectedFailure(const char* What) {
  try {
    LogError("Unexpected failure: %s, aborting.", What);
  } catch (...) {
    // Not even the log line could be made: a fixed one, written as it stands.
    platform::WriteFixedLine("Error: Unexpected failure, aborting.\n");
  }
}

int RunInSession(const std::function<int()>& Run, int NoLibraryStatus, int UnexpectedStatus) {
  // Never destroyed: the process ends with exit, and the library's cleanup,
  // which allocates, could otherwise end it by throwing from a destructor.
  static ConsoleSession* Session = nullptr;
  try {
    Session = new ConsoleSession;
  } catch (const std::exception&) {
    Session = nullptr;
  }
  if (!Session || !Session->IsOk()) {
    std::fprintf(stderr, "Failed to initialize the wxWidgets library, aborting.\n");
    return NoLibraryStatus;
  }
  return RunGuarded(Run, UnexpectedStatus);
}

int RunGuarded(const std::function<int()>& Run, int UnexpectedStatus) {
  try {
    return Run();
  } catch (const std::exception& Failure) {
    LogUnexpectedFailure(Failure.what());
    return UnexpectedStatus;
  }
}

void SetUpProcessMemory() {
  // Memory freed is kept for the next request instead of being given back
  // and faulted in afresh: every file loaded frees its buffer and its tree.
  // A block of LargeBlockSize or more is mapped apart and given back when freed:
  // kept, it would stay with the allocator of the thread that took it, where
  // no other thread's next file could use it, and a run on many cores would
  // hold a large file's worth on each.
  platform::KeepFreedMemory(LargeBlockSize, size_t{64} << 20);
  UseDocumentMemory();
}
