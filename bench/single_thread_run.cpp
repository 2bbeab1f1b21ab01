// bench/single_thread_run.cpp: the tool with every file loaded on the main thread, for comparison.
#include "app/command_line.h"
#include "app/exit_status.h"
#include "common/logging.h"
#include "app/run.h"
#include "app/source_date.h"

#include <wx/init.h>

#include <cstdio>
#include <cstdlib>

// Runs the aggregation with LoaderThreads set to 0. The library is initialised before options are
// parsed; when ParseCommandLine returns false, the run is skipped and the process ends with the
// Status passed to it.
int main(int argc, char** argv) {
  int LibraryArgc = 0;
  wxInitializer initializer(LibraryArgc, static_cast<wxChar**>(nullptr));
  if (!initializer.IsOk()) return ExitNoLibrary;
  InstallByteLogging();
  int Status = ExitDone;
  RunSettings Settings;
  Settings.LoaderThreads = 0;
  if (ParseCommandLine(argc, argv, Settings, Status)) {
    Status = ReadSourceDateEpoch(Settings.FixedAggregationTime) ? RunAggregation(Settings) : ExitSourceDateEpoch;
  }
  std::fflush(stdout);
  std::exit(Status);
}
