// platform/posix/process.cpp: descriptors 0 to 2, sigaction, sched_getaffinity, pthread stacks.
#include "platform/process.h"

#include "platform/posix/calls.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

namespace platform {

namespace {

static_assert(sizeof(sigset_t) <= 128, "TerminationDeferred holds a sigset_t");

const char* CrashLine = nullptr;
// What a crash did before: the handler chained to.
struct sigaction PreviousCrashActions[NSIG];

// A fault happens again, with its own context, when the handler returns; a
// signal that was sent is sent again.
extern "C" void ReportCrash(int Signal, siginfo_t* Info, void*) {
  WriteFixedLine(CrashLine);
  sigaction(Signal, &PreviousCrashActions[Signal], nullptr);
  if (Info->si_code <= 0) raise(Signal);
}

const int TerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};
volatile TerminationCleanup Cleanup = nullptr;
bool TerminationHandled = false;

extern "C" void CleanUpAndEnd(int Signal) {
  if (const TerminationCleanup Pending = Cleanup) Pending();
  signal(Signal, SIG_DFL);
  raise(Signal);
}

sigset_t TerminationSet() {
  sigset_t Set;
  sigemptyset(&Set);
  for (int Signal : TerminationSignals) sigaddset(&Set, Signal);
  return Set;
}

// Installed once, the first time a cleanup is set; a signal the process was
// started ignoring (nohup, a background job) is left ignored.
void HandleTermination() {
  if (TerminationHandled) return;
  TerminationHandled = true;
  for (int Signal : TerminationSignals) {
    struct sigaction Previous;
    if (sigaction(Signal, nullptr, &Previous) != 0 || Previous.sa_handler == SIG_IGN) continue;
    struct sigaction Action = {};
    Action.sa_handler = CleanUpAndEnd;
    sigemptyset(&Action.sa_mask);
    sigaction(Signal, &Action, nullptr);
  }
}

}  // namespace

void PrepareStandardStreams() {
  for (int Standard = 0; Standard <= 2; ++Standard) {
    if (fcntl(Standard, F_GETFD) >= 0 || errno != EBADF) continue;
    // open takes the lowest free number, which is this one.
    const int Opened = calls::Open("/dev/null", O_RDONLY);
    if (Opened >= 0 && Opened != Standard) calls::Close(Opened);
  }
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

void ReportCrashesWith(const char* Line) {
  CrashLine = Line;
  struct sigaction Action = {};
  Action.sa_sigaction = ReportCrash;
  sigemptyset(&Action.sa_mask);
  Action.sa_flags = SA_SIGINFO | SA_RESETHAND;
  for (int Signal : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL})
    sigaction(Signal, &Action, &PreviousCrashActions[Signal]);
}

void SetTerminationCleanup(TerminationCleanup NewCleanup) {
  HandleTermination();
  Cleanup = NewCleanup;
}

TerminationDeferred::TerminationDeferred() {
  const sigset_t Set = TerminationSet();
  pthread_sigmask(SIG_BLOCK, &Set, reinterpret_cast<sigset_t*>(Previous_));
}

TerminationDeferred::~TerminationDeferred() {
  pthread_sigmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(Previous_), nullptr);
}

unsigned UsableCores() {
  cpu_set_t Cores;
  if (sched_getaffinity(0, sizeof Cores, &Cores) != 0) return 0;
  return static_cast<unsigned>(CPU_COUNT(&Cores));
}

void LimitThreadStacks(size_t Size) {
  struct rlimit Limit;
  if (getrlimit(RLIMIT_STACK, &Limit) == 0 && Limit.rlim_cur != RLIM_INFINITY && Limit.rlim_cur < Size) return;
  pthread_attr_t Attributes;
  if (pthread_attr_init(&Attributes) != 0) return;
  if (pthread_attr_setstacksize(&Attributes, Size) == 0) pthread_setattr_default_np(&Attributes);
  pthread_attr_destroy(&Attributes);
}

void WriteFixedLine(const char* Line) {
  if (!Line) return;
  // Also from a signal handler: the plain call, which no test makes fail.
  static_cast<void>(write(STDERR_FILENO, Line, std::strlen(Line)));
}

}  // namespace platform
