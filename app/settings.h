// app/settings.h: the run settings, filled once from the command line and the environment.
#pragma once

#include "extract/options.h"

#include <string>

struct RunSettings {
  // File names are bytes, handed to the file system unchanged.
  std::string ImportDir = "PartDescriptionFiles";
  std::string OutputPath = "part_descriptions.xml";
  std::string MergePath = "part_descriptions_merge.xml";

  bool Dump = false;     // print the trees handled on standard output
  bool Verbose = false;  // verbose messages shown
  bool Quiet = false;    // progress messages suppressed

  // The time stamp every device element carries, from SOURCE_DATE_EPOCH;
  // empty when each reads the local clock.
  std::string FixedAggregationTime;

  // Threads that load files ahead of the run; none loads each on the main thread.
  unsigned LoaderThreads = 0;
};

/// What the device and section code needs of the settings.
ExtractOptions ExtractOptionsOf(const RunSettings& Settings);
