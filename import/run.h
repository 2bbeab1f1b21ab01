// import/run.h: the importer's run, from the sources to the part description files.
#pragma once

#include "import/command_line.h"

/// Imports every device of the sources Settings names into its output
/// directory, reporting each source and device not imported; the exit status.
int RunImport(const ImportSettings& Settings);
