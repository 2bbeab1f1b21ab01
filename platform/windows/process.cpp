// platform/windows/process.cpp: error modes, the console's control handler, the process's
// affinity mask, and the standard error handle.
#include "platform/process.h"
#include "platform/windows/calls.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

const char* CrashLine = nullptr;

LONG WINAPI ReportCrash(EXCEPTION_POINTERS*) {
  WriteFixedLine(CrashLine);
  return EXCEPTION_CONTINUE_SEARCH;
}

extern "C" void ReportAbort(int) { WriteFixedLine(CrashLine); }

volatile TerminationCleanup Cleanup = nullptr;
bool TerminationHandled = false;

// Held while state a cleanup reads is being changed, and by the cleanup
// itself: the control handler runs on a thread of its own.
CRITICAL_SECTION& CleanupLock() {
  static CRITICAL_SECTION* const Lock = [] {
    auto* Made = new CRITICAL_SECTION;
    InitializeCriticalSection(Made);
    return Made;
  }();
  return *Lock;
}

// Ctrl-C, Ctrl-Break, the console closing, logoff and shutdown: the cleanup
// runs, then the process ends as it would have.
BOOL WINAPI CleanUpAndEnd(DWORD) {
  EnterCriticalSection(&CleanupLock());
  if (const TerminationCleanup Pending = Cleanup) Pending();
  Cleanup = nullptr;
  LeaveCriticalSection(&CleanupLock());
  return FALSE;
}

}  // namespace

void PrepareStandardStreams() {
  // A failure is the program's to report, not a dialog box's.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
}

void ReportCrashesWith(const char* Line) {
  CrashLine = Line;
  SetUnhandledExceptionFilter(ReportCrash);
  std::signal(SIGABRT, ReportAbort);
}

void SetTerminationCleanup(TerminationCleanup NewCleanup) {
  CleanupLock();
  if (!TerminationHandled) {
    TerminationHandled = true;
    SetConsoleCtrlHandler(CleanUpAndEnd, TRUE);
  }
  Cleanup = NewCleanup;
}

TerminationDeferred::TerminationDeferred() { EnterCriticalSection(&CleanupLock()); }

TerminationDeferred::~TerminationDeferred() { LeaveCriticalSection(&CleanupLock()); }

unsigned UsableCores() {
  DWORD_PTR Process = 0, System = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &Process, &System)) return 0;
  unsigned Cores = 0;
  for (; Process; Process &= Process - 1) ++Cores;
  return Cores;
}

// Threads get the stack size the program's header names.
void LimitThreadStacks(size_t) {}

void WriteFixedLine(const char* Line) {
  if (!Line) return;
  // Standard error is a text stream: its line ends are CR LF.
  const HANDLE Error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD Written;
  size_t Length = std::strlen(Line);
  const bool EndsLine = Length > 0 && Line[Length - 1] == '\n';
  if (EndsLine) --Length;
  WriteFile(Error, Line, static_cast<DWORD>(Length), &Written, nullptr);
  if (EndsLine) WriteFile(Error, "\r\n", 2, &Written, nullptr);
}

}  // namespace platform
