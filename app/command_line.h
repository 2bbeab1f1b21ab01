// app/command_line.h: the option table and the command-line stage of the run.
#pragma once

#include "app/settings.h"

#include <wx/cmdline.h>

extern const wxCmdLineEntryDesc cmdLineDesc[];

/// Parses the command line into Settings, logging the verbose messages for
/// the options given. True to go on with the run; false when the process is
/// to end with ExitStatus (help shown, a syntax error, or quiet and verbose
/// together).
bool ParseCommandLine(int argc, char** argv, RunSettings& Settings, int& ExitStatus);
