// check/run.h: read what an aggregate run would read, and report what would make it wrong.
#pragma once

#include "check/command_line.h"

/// Finds and loads the part description files and the merge file as the
/// aggregate run does, prints every finding on standard output in the chosen
/// format and a summary line on standard error. Returns the exit status.
/// Writes no file.
int RunCheck(const CheckSettings& Settings, unsigned LoaderThreads);
