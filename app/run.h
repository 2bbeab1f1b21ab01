// app/run.h: the aggregation run, from discovery to the save.
#pragma once

#include "app/settings.h"
#include "common/file_loader.h"

/// Finds the part description files, builds the aggregate document from them
/// and the merge file, and saves it. Returns the exit status. With loader
/// threads, files are loaded ahead on them; what is logged and written is the
/// same either way. Each part description file is loaded by Load, or by
/// LoadPartFile with only what the device record reads when Load is empty.
int RunAggregation(const RunSettings& Settings, const LoadFunction& Load = nullptr);
