// extract/options.h: what a run tells the code that builds device elements and sections.
#pragma once

#include <string>

struct ExtractOptions {
  /// Verbose mode. wxLogVerbose looks up the log level of its component
  /// before it asks whether verbose mode is on, which costs more than most
  /// steps it reports; messages logged once per item of an input (a section,
  /// a key, a byte) check this first.
  bool Verbose = false;
  /// Dump the trees handled on standard output.
  bool Dump = false;
  /// The time stamp of every device element; empty reads the clock per device.
  std::string FixedAggregationTime;
  /// The merge file's name, as verbose messages give it.
  std::string MergeFileName;
};
