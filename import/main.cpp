// import/main.cpp: partdesc-import writes part description files from the ATDF files of device packs.
#include "common/session.h"
#include "import/command_line.h"
#include "import/exit_status.h"
#include "import/run.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  PrepareProcess();
  SetUpProcessMemory();
  const int Status = RunInSession(
      [argc, argv] {
        ImportSettings Settings;
        int EndStatus = ImportDone;
        if (!ParseImportCommandLine(argc, argv, Settings, EndStatus)) return EndStatus;
        return RunImport(Settings);
      },
      ImportTrouble, ImportTrouble);
  std::fflush(stdout);
  std::exit(Status);
}
