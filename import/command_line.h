// import/command_line.h: the importer's options.
#pragma once

#include <string>
#include <vector>

struct ImportSettings {
  std::string OutputDir = "PartDescriptionFiles";  // -o
  bool Force = false;                              // --force: replace files another hand wrote
  bool DryRun = false;                             // -n: list what would be written, write nothing
  bool Verbose = false;                            // -v
  bool Quiet = false;                              // -q
  std::vector<std::string> Sources;                // .atdf files and directories, in the order given
};

/// Parses the command line into Settings. True to go on; false when the
/// process is to end with ExitStatus: help or the version printed on
/// standard output (0), or a command-line error reported in one line (2).
bool ParseImportCommandLine(int argc, char** argv, ImportSettings& Settings, int& ExitStatus);
