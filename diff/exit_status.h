// diff/exit_status.h: how the comparer ends, as diff and cmp do.
#pragma once

enum DiffStatus : int {
  DiffSame = 0,     // no change, or help shown
  DiffChanged = 1,  // at least one change
  DiffTrouble = 2,  // a command-line error, a document that does not load or is no aggregate, a report not written
};
