// check/exit_status.h: how the checker ends.
#pragma once

enum CheckStatus : int {
  CheckClean = 0,   // no error-level finding (warnings may stand), or help shown
  CheckErrors = 1,  // at least one error-level finding
  CheckUsage = 2,   // a command-line error, or no part description file to read
};
