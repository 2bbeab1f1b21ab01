// check/command_line.h: the checker's options.
#pragma once

#include <set>
#include <string>

struct CheckSettings {
  // The same defaults as the aggregate run; names are bytes.
  std::string ImportDir = "PartDescriptionFiles";
  std::string MergePath = "part_descriptions_merge.xml";
  bool ImportDirGiven = false;     // -I was given
  bool Json = false;               // --format=json; gnu otherwise
  std::set<std::string> Reported;  // the checks whose findings are reported (--enable, --disable)
  bool ErrorsOnly = false;         // --severity=error
  bool Filtered = false;           // --enable, --disable or --severity was given
};

/// Parses the command line into Settings. True to go on; false when the
/// process is to end with ExitStatus: help or the version printed on
/// standard output (0), or a command-line error reported in one line (2).
bool ParseCheckCommandLine(int argc, char** argv, CheckSettings& Settings, int& ExitStatus);
