// diff/main.cpp: partdesc-diff reports what changed between two aggregate documents.
#include "common/session.h"
#include "diff/command_line.h"
#include "diff/exit_status.h"
#include "diff/run.h"

#include <cstdio>
#include <cstdlib>

// Runs the comparison inside a session and ends the process with its status after flushing
// standard output. A command line that ends the run early supplies that status through EndStatus.
int main(int argc, char** argv) {
  PrepareProcess();
  SetUpProcessMemory();
  const int Status = RunInSession(
      [argc, argv] {
        DiffSettings Settings;
        int EndStatus = DiffSame;
        if (!ParseDiffCommandLine(argc, argv, Settings, EndStatus)) return EndStatus;
        return RunDiff(Settings);
      },
      DiffTrouble, DiffTrouble);
  std::fflush(stdout);
  std::exit(Status);
}
