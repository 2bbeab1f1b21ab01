// diff/command_line.h: the comparer's options and its two documents.
#pragma once

#include "diff/report.h"

#include <string>

struct DiffSettings {
  std::string OldPath;  // bytes, as given
  std::string NewPath;
  ReportFormat Format = ReportFormat::Text;
};

/// Parses the command line into Settings. True to go on; false when the
/// process is to end with ExitStatus (help shown: 0; a syntax error, a
/// missing document or an unknown format: 2, with the parser's message or an
/// error line).
bool ParseDiffCommandLine(int argc, char** argv, DiffSettings& Settings, int& ExitStatus);
