// app/main.cpp: partdesc-aggregate merges AVR part description files into one document.
#include "app/command_line.h"
#include "app/exit_status.h"
#include "app/run.h"
#include "app/source_date.h"
#include "common/file_loader.h"
#include "common/session.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  PrepareProcess();
  SetUpProcessMemory();
  const int Status = RunInSession(
      [argc, argv] {
        RunSettings Settings;
        Settings.LoaderThreads = DefaultLoaderThreads();
        // ParseCommandLine sets this on each path that returns false.
        int EndStatus = ExitDone;
        if (!ParseCommandLine(argc, argv, Settings, EndStatus)) return EndStatus;
        // Read after the command line, so help and the version are shown even when
        // SOURCE_DATE_EPOCH is malformed. The cast gives this return the same type, int, as the
        // lambda's others, which its deduced return type requires.
        if (!ReadSourceDateEpoch(Settings.FixedAggregationTime)) return static_cast<int>(ExitSourceDateEpoch);
        return RunAggregation(Settings);
      },
      ExitNoLibrary, ExitUnexpected);
  std::fflush(stdout);
  std::exit(Status);
}
