// app/run.h: the aggregation run, from discovery to the save.
#pragma once

/// Finds the part description files, builds the aggregate document from them
/// and the merge file, and saves it. Returns the exit status.
int RunAggregation();
