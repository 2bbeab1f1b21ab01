// app/settings.cpp: the part of the run settings that the extraction code sees.
#include "app/settings.h"

ExtractOptions ExtractOptionsOf(const RunSettings& Settings) {
  ExtractOptions Options;
  Options.Verbose = Settings.Verbose;
  Options.Dump = Settings.Dump;
  Options.FixedAggregationTime = Settings.FixedAggregationTime;
  Options.MergeFileName = Settings.MergePath;
  return Options;
}
