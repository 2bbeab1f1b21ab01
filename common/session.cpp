// common/session.cpp: library start-up and the last catch of both programs.
#include "common/session.h"

#include "common/logging.h"

#include <wx/app.h>
#include <wx/log.h>

#include <exception>

ConsoleSession::BuildCheck::BuildCheck() { wxAppConsole::CheckBuildOptions(WX_BUILD_OPTIONS_SIGNATURE, "program"); }

ConsoleSession::ConsoleSession() : Initializer_(Argc_, static_cast<wxChar**>(nullptr)) {
  if (IsOk()) InstallByteLogging();
}

int RunGuarded(const std::function<int()>& Run, int UnexpectedStatus) {
  try {
    return Run();
  } catch (const std::exception& Failure) {
    wxLogError("Unexpected failure: %s, aborting.", wxString::From8BitData(Failure.what()));
    return UnexpectedStatus;
  }
}
