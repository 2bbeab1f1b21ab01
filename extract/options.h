// extract/options.h: what a run tells the code that builds device elements and sections.
#pragma once

#include <string>

struct ExtractOptions {
  /// Verbose mode. LogVerbose makes no line otherwise, but what is passed to
  /// it is made first; messages logged once per item of an input (a section,
  /// a key, a byte) check this first.
  bool Verbose = false;
  /// Dump the trees handled on standard output.
  bool Dump = false;
  /// The time stamp of every device element; empty reads the clock per device.
  std::string FixedAggregationTime;
  /// The merge file's name, as verbose messages give it.
  std::string MergeFileName;
};
