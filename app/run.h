// app/run.h: the aggregation run, from discovery to the save.
#pragma once

/// Finds the part description files, builds the aggregate document from them
/// and the merge file, and saves it. Returns the exit status. With loader
/// threads, files are loaded ahead on them; what is logged and written is the
/// same either way.
int RunAggregation(unsigned LoaderThreads);
