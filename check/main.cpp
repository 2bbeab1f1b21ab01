// check/main.cpp: partdesc-check reports what in the inputs would make the aggregate document wrong.
#include "check/command_line.h"
#include "check/exit_status.h"
#include "check/run.h"
#include "common/file_loader.h"
#include "common/logging.h"

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

int main(int argc, char** argv) {
  wxAppConsole::CheckBuildOptions(WX_BUILD_OPTIONS_SIGNATURE, "program");
  int LibraryArgc = 0;
  wxInitializer initializer(LibraryArgc, static_cast<wxChar**>(nullptr));
  if (!initializer.IsOk()) {
    std::fprintf(stderr, "Failed to initialize the wxWidgets library, aborting.\n");
    std::exit(CheckUsage);
  }
  InstallByteLogging();
  int Status = CheckClean;
  try {
    CheckSettings Settings;
    if (ParseCheckCommandLine(argc, argv, Settings, Status)) Status = RunCheck(Settings, DefaultLoaderThreads());
  } catch (const std::exception& Failure) {
    wxLogError("Unexpected failure: %s, aborting.", wxString::From8BitData(Failure.what()));
    Status = CheckUsage;
  }
  std::fflush(stdout);
  std::exit(Status);
}
