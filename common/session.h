// common/session.h: what the programs do around their run: the process set-up, the memory policy,
// the library, the last line of defence.
#pragma once

#include "xml/load.h"

#include <wx/init.h>

#include <functional>
#include <string>

/// Makes the process safe to write output from, whatever it was started with
/// (platform::PrepareStandardStreams), sets memory aside for an error line,
/// keeps thread stacks small, and has a crash write an error line first. Call
/// first in main.
void PrepareProcess();

/// Sets malloc up for a program that loads documents and frees each soon
/// after (memory freed kept for the next request), then has documents take
/// their pages from the pool (UseDocumentMemory). Call in main, after
/// PrepareProcess.
void SetUpProcessMemory();

/// The error line for a file that did not load through no fault of its own
/// (Result is no file fault: memory or descriptors ran out even when it was
/// tried again alone): "Failed to load XML file "Path": reason, aborting."
void LogLoadShortage(const std::string& Path, const LoadResult& Result);

/// An error line "Unexpected failure: What, aborting.", or a fixed one written
/// straight to standard error when not even that can be made.
void LogUnexpectedFailure(const char* What);

/// While it lives, wxWidgets is initialised (after the build-options check,
/// without the command line, which the programs' parsers read bytes intact)
/// and log lines go to standard error byte for byte.
class ConsoleSession {
 public:
  ConsoleSession();
  ConsoleSession(const ConsoleSession&) = delete;
  ConsoleSession& operator=(const ConsoleSession&) = delete;

  /// False when the library could not be initialised; nothing is logged then.
  bool IsOk() const { return Initializer_.IsOk(); }

 private:
  // Members start in order: the check comes before the library.
  struct BuildCheck {
    BuildCheck();
  };
  BuildCheck Check_;
  int Argc_ = 0;
  wxInitializer Initializer_;
};

/// Run's status; when it throws, LogUnexpectedFailure and UnexpectedStatus.
/// Every expected failure is handled where it happens.
int RunGuarded(const std::function<int()>& Run, int UnexpectedStatus);

/// RunGuarded in a ConsoleSession. When the library cannot be initialised,
/// for want of memory too: "Failed to initialize the wxWidgets library,
/// aborting." straight to standard error, and NoLibraryStatus.
int RunInSession(const std::function<int()>& Run, int NoLibraryStatus, int UnexpectedStatus);
