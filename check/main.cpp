// check/main.cpp: partdesc-check reports what in the inputs would make the aggregate document wrong.
#include "check/command_line.h"
#include "check/exit_status.h"
#include "check/run.h"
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
    std::exit(CheckUsage);
  }
  const int Status = RunGuarded(
      [argc, argv] {
        CheckSettings Settings;
        int EndStatus = CheckClean;
        if (!ParseCheckCommandLine(argc, argv, Settings, EndStatus)) return EndStatus;
        return RunCheck(Settings, DefaultLoaderThreads());
      },
      CheckUsage);
  std::fflush(stdout);
  std::exit(Status);
}
