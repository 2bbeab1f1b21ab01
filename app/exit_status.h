// app/exit_status.h: every way the process ends; a shell shows the low eight bits.
#pragma once

enum ExitStatus : int {
  ExitDone = 0,              // the run completed, or help was shown
  ExitSyntaxError = 1,       // the command line did not parse
  ExitQuietAndVerbose = -1,  // 255
  ExitNoLibrary = -2,        // 254: wxWidgets could not be initialised
  ExitMergeFile = -4,        // 252: the merge file did not load
  ExitNoFiles = -5,          // 251: no part description file found
  ExitSaveFailed = -6,       // 250: the aggregate document could not be saved
  ExitSourceDateEpoch = -7,  // 249: SOURCE_DATE_EPOCH is malformed
  ExitUnexpected = -8,       // 248: an unexpected failure, such as memory running out outside a file's load
  ExitDumpFailed = -9,       // 247: the dump, or the version, could not be written to standard output
};
