// check/main.cpp: partdesc-check reports what in the inputs would make the aggregate document wrong.
#include "check/command_line.h"
#include "check/exit_status.h"
#include "check/run.h"
#include "common/file_loader.h"
#include "common/session.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  PrepareProcess();
  SetUpProcessMemory();
  const int Status = RunInSession(
      [argc, argv] {
        CheckSettings Settings;
        int EndStatus = CheckClean;
        if (!ParseCheckCommandLine(argc, argv, Settings, EndStatus)) return EndStatus;
        return RunCheck(Settings, DefaultLoaderThreads());
      },
      CheckUsage, CheckUsage);
  std::fflush(stdout);
  std::exit(Status);
}
