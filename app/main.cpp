// app/main.cpp: partdesc-aggregate merges AVR part description files into one document.
#include "app/command_line.h"
#include "app/exit_status.h"
#include "app/run.h"
#include "app/source_date.h"
#include "common/file_loader.h"
#include "common/session.h"
#include "xml/memory.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  PrepareProcess();
  SetUpProcessMemory();
  const ConsoleSession Session;
  if (!Session.IsOk()) {
    std::fprintf(stderr, "Failed to initialize the wxWidgets library, aborting.\n");
    std::exit(ExitNoLibrary);
  }
  const int Status = RunGuarded(
      [argc, argv] {
        RunSettings Settings;
        Settings.LoaderThreads = DefaultLoaderThreads();
        int EndStatus = ExitDone;
        if (!ParseCommandLine(argc, argv, Settings, EndStatus)) return EndStatus;
        if (!ReadSourceDateEpoch(Settings.FixedAggregationTime)) return static_cast<int>(ExitSourceDateEpoch);
        return RunAggregation(Settings);
      },
      ExitUnexpected);
  std::fflush(stdout);
  std::exit(Status);
}
