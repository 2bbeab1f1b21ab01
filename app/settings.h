// app/settings.h: the run settings, written once by the command line and read everywhere else.
#pragma once

#include <string>

// File names are bytes, handed to the file system unchanged.
extern std::string PartDiscriptionDir_wxS;       // import directory
extern std::string PartDesciptionName_wxS;       // output file
extern std::string PartDesciptionNameMerge_wxS;  // merge file

extern bool dump_b;     // print the trees handled on standard output
extern bool verbose_b;  // verbose messages shown
extern bool quite_b;    // progress messages suppressed

// The time stamp every device element carries, from SOURCE_DATE_EPOCH; empty
// when each reads the local clock.
extern std::string FixedAggregationTime_wxS;
