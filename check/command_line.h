// check/command_line.h: the checker's options.
#pragma once

#include <string>

struct CheckSettings {
  // The same defaults as the aggregate run; names are bytes.
  std::string PartDiscriptionDir = "PartDescriptionFiles";
  std::string PartDesciptionNameMerge = "part_descriptions_merge.xml";
  bool Json = false;  // --format=json; gnu otherwise
};

/// Parses the command line into Settings. True to go on; false when the
/// process is to end with ExitStatus (help shown: 0; a syntax error or an
/// unknown format: 2, with the parser's message or an error line).
bool ParseCheckCommandLine(int argc, char** argv, CheckSettings& Settings, int& ExitStatus);
