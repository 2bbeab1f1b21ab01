// diff/run.h: compare two aggregate documents and report what changed.
#pragma once

#include "diff/command_line.h"

/// Loads both documents, prints every change on standard output in the
/// chosen format and a summary line on standard error. Returns the exit
/// status: DiffSame, DiffChanged, or DiffTrouble with the error logged.
int RunDiff(const DiffSettings& Settings);
