// diff/run.cpp: the comparer's run, from the two paths to the report.
#include "diff/run.h"

#include "common/session.h"
#include "diff/aggregate.h"
#include "diff/compare.h"
#include "diff/exit_status.h"
#include "extract/logging.h"
#include "extract/wx_conversion.h"
#include "platform/output.h"

#include <wx/intl.h>
#include <wx/log.h>

#include <cstdio>

namespace {

// False, with the error logged, when the report could not be written whole.
bool Report(const std::string& Text) {
  std::fwrite(Text.data(), 1, Text.size(), stdout);
  std::string Reason;
  if (platform::FlushStandardOutput(Reason)) return true;
  LogError("Failed to write the report to standard output: %s.", Reason);
  return false;
}

void LogSummary(const ChangeCounts& Counts) {
  LogMessage("Devices added: %s, removed: %s, changed: %s; changes in Configuration: %s.",
             std::to_string(Counts.DevicesAdded), std::to_string(Counts.DevicesRemoved),
             std::to_string(Counts.DevicesChanged), std::to_string(Counts.ConfigurationChanges));
}

}  // namespace

int RunDiff(const DiffSettings& Settings) {
  // In gnu form an error line starts with the file's name, as an editor reads it.
  if (Settings.Format == ReportFormat::Gnu) wxLog::DisableTimestamp();
  AggregateDocument Old, New;
  if (!LoadAggregates(Settings.OldPath, Settings.NewPath, Old, New, Settings.Format)) return DiffTrouble;
  std::vector<Change> Changes = CompareAggregates(Old, New);
  SortChanges(Changes);
  if (!Report(FormatChanges(Settings.Format, Changes, Settings.OldPath, Settings.NewPath))) return DiffTrouble;
  LogSummary(CountChanges(Changes));
  return Changes.empty() ? DiffSame : DiffChanged;
}
