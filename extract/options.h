// extract/options.h: what a run tells the code that builds device elements and sections.
#pragma once

#include <string>

struct ExtractOptions {
  /// Verbose messages that cost time to build are made only when set; the
  /// messages themselves go through wxLogVerbose.
  bool Verbose = false;
  /// Dump the trees handled on standard output.
  bool Dump = false;
  /// The time stamp of every device element; empty reads the clock per device.
  std::string FixedAggregationTime;
  /// The merge file's name, as verbose messages give it.
  std::string MergeFileName;
};
