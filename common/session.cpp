// common/session.cpp: what both programs do around their run: the process set-up, the library, the last catch.
#include "common/session.h"

#include "common/logging.h"
#include "extract/wx_conversion.h"
#include "xml/memory.h"

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/intl.h>
#include <wx/log.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace {

// Memory set aside at start and given back before a failure is logged, so
// that the log line can be formatted when memory has run out.
void* MemoryReserve = nullptr;

// Threads take stacks of this size rather than the stack limit's (8 MB as a
// rule), which each one holds of the memory the process may use even once
// it has ended: the C library keeps the stacks of ended threads for reuse.
// The loader threads recurse nowhere: they run under a stack limit of 64 KB.
void LimitThreadStacks() {
  constexpr size_t ThreadStackSize = size_t{512} << 10;
  struct rlimit Limit;
  if (getrlimit(RLIMIT_STACK, &Limit) == 0 && Limit.rlim_cur != RLIM_INFINITY && Limit.rlim_cur < ThreadStackSize)
    return;
  pthread_attr_t Attributes;
  if (pthread_attr_init(&Attributes) != 0) return;
  if (pthread_attr_setstacksize(&Attributes, ThreadStackSize) == 0) pthread_setattr_default_np(&Attributes);
  pthread_attr_destroy(&Attributes);
}

// What a crash did before: the handler chained to, so that a debugger, a core
// dump or a sanitizer still sees the crash.
struct sigaction PreviousCrashActions[NSIG];

// A crash (inside a library that fails an allocation it does not check, say)
// is still a failure the user is told of: one line, written as it stands, then
// the crash goes on as it would have. A fault happens again, with its own
// context, when the handler returns; a signal that was sent is sent again.
// The output file was never named, so nothing of the run is left behind.
extern "C" void ReportCrash(int Signal, siginfo_t* Info, void*) {
  static const char Line[] = "Error: Unexpected failure: the program crashed, aborting.\n";
  static_cast<void>(write(STDERR_FILENO, Line, sizeof Line - 1));
  sigaction(Signal, &PreviousCrashActions[Signal], nullptr);
  if (Info->si_code <= 0) raise(Signal);
}

void ReportCrashes() {
  struct sigaction Action = {};
  Action.sa_sigaction = ReportCrash;
  sigemptyset(&Action.sa_mask);
  Action.sa_flags = SA_SIGINFO | SA_RESETHAND;
  for (int Signal : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL})
    sigaction(Signal, &Action, &PreviousCrashActions[Signal]);
}

}  // namespace

void ReleaseMemoryReserve() {
  std::free(MemoryReserve);
  MemoryReserve = nullptr;
}

void PrepareProcess() {
  MemoryReserve = std::malloc(256 << 10);
  for (int Standard = 0; Standard <= 2; ++Standard) {
    if (fcntl(Standard, F_GETFD) >= 0 || errno != EBADF) continue;
    // open takes the lowest free number, which is this one.
    const int Opened = open("/dev/null", O_RDONLY);
    if (Opened >= 0 && Opened != Standard) close(Opened);
  }
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  LimitThreadStacks();
  ReportCrashes();
}

bool FlushStandardOutput(std::string& Reason) {
  errno = 0;
  const bool Flushed = std::fflush(stdout) == 0;
  if (Flushed && !std::ferror(stdout)) return true;
  // An earlier write that failed left only the stream's error mark, not its errno.
  Reason = Flushed || errno == 0 ? "a write failed" : std::strerror(errno);
  return false;
}

ConsoleSession::BuildCheck::BuildCheck() { wxAppConsole::CheckBuildOptions(WX_BUILD_OPTIONS_SIGNATURE, "program"); }

ConsoleSession::ConsoleSession() : Initializer_(Argc_, static_cast<wxChar**>(nullptr)) {
  if (IsOk()) InstallByteLogging();
}

void LogLoadShortage(const std::string& Path, const LoadResult& Result) {
  ReleaseMemoryReserve();
  wxLogError(wxGetTranslation("Failed to load XML file \"%s\": %s, aborting."), WxBytes(Path), WxBytes(Result.Reason));
}

void LogUnexpectedFailure(const char* What) {
  ReleaseMemoryReserve();
  try {
    wxLogError("Unexpected failure: %s, aborting.", WxBytes(What));
  } catch (...) {
    // Not even the log line could be made: a fixed one, written as it stands.
    static const char Line[] = "Error: Unexpected failure, aborting.\n";
    static_cast<void>(write(STDERR_FILENO, Line, sizeof Line - 1));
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
  // One malloc arena for every thread: a document loaded on a loader thread
  // is freed as its sections move into the aggregate on the main one, and
  // with an arena per thread that memory could not serve the aggregate, so
  // the peak would hold a large section twice.
  mallopt(M_ARENA_MAX, 1);
  // Memory freed is kept for the next request instead of being given back
  // and faulted in afresh: every file loaded frees its buffer and its tree.
  // Blocks of LargeBlockSize and more are mapped apart from malloc anyway.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  UseDocumentMemory();
}
