// app/main.cpp: partdesc-aggregate merges AVR part description files into one document.
#include "app/command_line.h"
#include "app/exit_status.h"
#include "common/file_loader.h"
#include "common/logging.h"
#include "app/run.h"
#include "app/source_date.h"

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

int main(int argc, char** argv) {
  wxAppConsole::CheckBuildOptions(WX_BUILD_OPTIONS_SIGNATURE, "program");
  // The library is not given the command line: the parser reads it, bytes intact.
  int LibraryArgc = 0;
  wxInitializer initializer(LibraryArgc, static_cast<wxChar**>(nullptr));
  if (!initializer.IsOk()) {
    std::fprintf(stderr, "Failed to initialize the wxWidgets library, aborting.\n");
    std::exit(ExitNoLibrary);
  }
  InstallByteLogging();
  // A file size limit makes the save fail and be reported, instead of killing the process.
  std::signal(SIGXFSZ, SIG_IGN);

  int Status = ExitDone;
  try {
    RunSettings Settings;
    Settings.LoaderThreads = DefaultLoaderThreads();
    if (ParseCommandLine(argc, argv, Settings, Status)) {
      Status = ReadSourceDateEpoch(Settings.FixedAggregationTime) ? RunAggregation(Settings) : ExitSourceDateEpoch;
    }
  } catch (const std::exception& Failure) {
    // A last line of defence: every expected failure is handled where it happens.
    wxLogError("Unexpected failure: %s, aborting.", wxString::From8BitData(Failure.what()));
    Status = ExitUnexpected;
  }
  std::fflush(stdout);
  std::exit(Status);
}
