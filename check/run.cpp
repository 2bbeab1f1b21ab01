// check/run.cpp: the checker's pass over the inputs.
#include "check/run.h"

#include "check/exit_status.h"
#include "check/findings.h"
#include "check/rules.h"
#include "common/discover.h"
#include "common/file_loader.h"
#include "common/session.h"
#include "extract/device.h"
#include "extract/logging.h"
#include "extract/wx_conversion.h"
#include "platform/output.h"

#include <wx/intl.h>
#include <wx/log.h>

#include <algorithm>
#include <cstdio>

namespace {

// What one part description file gave: its findings, and its device when it
// has one; the device name it gives when the aggregate skips it.
struct FileFacts {
  std::vector<Finding> Findings;
  // Filled in part even when HasDevice is false: with an invalid name it still holds the path and
  // the name read, and after a failed load it is empty.
  DeviceFacts Device;
  bool HasDevice = false;
};

// Expects a missing document to be the file's own fault, as CheckPartFiles has already returned
// for a shortage. Such a file becomes an ordinary "load" finding and the run goes on.
FileFacts CheckPartFile(const std::string& Path, const LoadedFile& File) {
  FileFacts Facts;
  if (!File.Doc) {
    Facts.Findings.push_back(LoadFinding(Path, File.Result));
  } else {
    Facts.HasDevice = CheckPartDescription(Path, *File.Doc, File.Places, Facts.Findings, Facts.Device);
  }
  return Facts;
}

// Every part description file; the devices in the order the aggregate writes
// them. False, with the error logged, when a file could not be read through
// no fault of its own.
bool CheckPartFiles(const std::vector<std::string>& Paths, unsigned LoaderThreads, std::vector<Finding>& Findings,
                    std::vector<DeviceFacts>& Devices, std::vector<SkippedFile>& Skipped) {
  const std::vector<KeepRule>* Keep = &PartDescriptionKeepRules();
  FileLoader Loader(
      Paths, [Keep](const std::string& Path) { return LoadPartFile(Path, Keep, true); }, LoaderThreads);
  // One slot for each path, filled by Taken.Index and not by Done, so that the results do not
  // depend on the order in which the loader hands files over.
  std::vector<FileFacts> ByFile(Paths.size());
  for (size_t Done = 0; Done < Paths.size(); ++Done) {
    const TakenFile Taken = Loader.Take();
    // A shortage says nothing about the file, so the whole run ends here. Findings, Devices and
    // Skipped are still untouched, since they are filled only after the last file is taken.
    if (!Taken.File.Doc && !Taken.File.Result.IsFileFault()) {
      LogLoadShortage(Paths[Taken.Index], Taken.File.Result);
      return false;
    }
    ByFile[Taken.Index] = CheckPartFile(Paths[Taken.Index], Taken.File);
  }
  // Goes through the slots in path order, which gives Devices the order the checks across files
  // rely on. Each path ends up in exactly one of Devices and Skipped.
  for (size_t Index = 0; Index < ByFile.size(); ++Index) {
    FileFacts& Facts = ByFile[Index];
    Findings.insert(Findings.end(), Facts.Findings.begin(), Facts.Findings.end());
    if (Facts.HasDevice) {
      Devices.push_back(std::move(Facts.Device));
    } else {
      Skipped.push_back({Paths[Index], Facts.Device.Name});
    }
  }
  return true;
}

// False, with the error logged, when the merge file could not be read
// through no fault of its own.
bool CheckMergeFile(const std::string& Path, const std::vector<DeviceFacts>& Devices,
                    const std::vector<SkippedFile>& Skipped, std::vector<Finding>& Findings) {
  pugi::xml_document MergeIn;
  ElementPlaces Places;
  const LoadResult Loaded = LoadInputFile(Path, MergeIn, &Places);
  // Must be tested before the plain failure below: a shortage ends the run, while a faulty merge
  // file is a "load" finding and returns true, so that the findings on the part files are still
  // reported.
  if (!Loaded && !Loaded.IsFileFault()) {
    LogLoadShortage(Path, Loaded);
    return false;
  }
  if (!Loaded) {
    Findings.push_back(LoadFinding(Path, Loaded));
    return true;
  }
  CheckMergeEntries(Path, MergeIn, Places, Skipped, Devices, Findings);
  return true;
}

// False, with the error logged, when the report could not be written whole.
bool Report(std::vector<Finding>& Findings, bool Json) {
  // Sorts the caller's vector in place; the findings were appended check by check, not in report
  // order.
  SortFindings(Findings);
  const std::string Text = Json ? FormatJson(Findings) : FormatGnu(Findings);
  std::fwrite(Text.data(), 1, Text.size(), stdout);
  std::string Reason;
  if (platform::FlushStandardOutput(Reason)) return true;
  LogError("Failed to write the report to standard output: %s.", Reason);
  return false;
}

size_t Count(const std::vector<Finding>& Findings, Severity Level) {
  return static_cast<size_t>(
      std::count_if(Findings.begin(), Findings.end(), [Level](const Finding& Item) { return Item.Level == Level; }));
}

// Only 1 takes the singular: "0 errors", "1 error", "2 errors".
std::string Counted(size_t Number, const char* One, const char* Many) {
  return std::to_string(Number) + " " + (Number == 1 ? One : Many);
}

// Takes out the findings the options leave out; returns how many.
size_t LeaveOut(const CheckSettings& Settings, std::vector<Finding>& Findings) {
  const auto LeftOut = [&Settings](const Finding& Item) {
    return !Settings.Reported.count(Item.Check) || (Settings.ErrorsOnly && Item.Level != Severity::Error);
  };
  // Moves the kept findings to the front in their old order. With 2 of 5 left out, Kept points at
  // the fourth element and Removed is 2; the count is taken before erase, which makes Kept
  // invalid.
  const auto Kept = std::remove_if(Findings.begin(), Findings.end(), LeftOut);
  const size_t Removed = static_cast<size_t>(Findings.end() - Kept);
  Findings.erase(Kept, Findings.end());
  return Removed;
}

void LogNoFiles(const CheckSettings& Settings) {
  const std::string Where = Settings.ImportDirGiven ? "" : " (the default import directory; give one with -I)";
  LogError("no part description files under %s%s", Settings.ImportDir, Where);
}

void LogSummary(size_t Files, size_t Devices, const std::vector<Finding>& Findings, const CheckSettings& Settings,
                size_t LeftOut) {
  // Whatever is not an error is counted as a warning: 7 findings with 2 errors give "2 errors and
  // 5 warnings". Devices counts files that gave a device, so a name given by two files counts
  // twice.
  const size_t Errors = Count(Findings, Severity::Error);
  std::string Summary = "Checked " + Counted(Files, "part description file", "part description files") +
                        " and the merge file: " + Counted(Devices, "device", "devices") + "; reported " +
                        Counted(Errors, "error", "errors") + " and " +
                        Counted(Findings.size() - Errors, "warning", "warnings");
  if (Settings.Filtered) Summary += "; " + Counted(LeftOut, "finding", "findings") + " left out";
  LogMessage("%s.", Summary);
}

}  // namespace

// Runs the steps in the order their data needs: part files first, then the checks across devices,
// then the merge file, which is matched against both Devices and Skipped. CheckUsage is returned
// for failures of the run itself as well, such as a shortage or a report that cannot be written,
// and not only for bad options.
int RunCheck(const CheckSettings& Settings, unsigned LoaderThreads) {
  std::vector<std::string> Paths;
  if (!FindPartDescriptionFiles(Settings.ImportDir, Paths)) return CheckUsage;
  // An import directory that cannot be opened also arrives here, unless it was for want of
  // resources: the walk logs its error and returns an empty list.
  if (Paths.empty()) {
    LogNoFiles(Settings);
    return CheckUsage;
  }
  std::vector<Finding> Findings;
  std::vector<DeviceFacts> Devices;
  std::vector<SkippedFile> Skipped;
  if (!CheckPartFiles(Paths, LoaderThreads, Findings, Devices, Skipped)) return CheckUsage;
  CheckDuplicateDevices(Devices, Findings);
  CheckSharedSignatures(Devices, Findings);
  if (!CheckMergeFile(Settings.MergePath, Devices, Skipped, Findings)) return CheckUsage;
  // Comes before the report, the summary and the exit status, so an error that the options leave
  // out is neither printed nor able to make the result CheckErrors.
  const size_t LeftOut = LeaveOut(Settings, Findings);
  if (!Report(Findings, Settings.Json)) return CheckUsage;
  LogSummary(Paths.size(), Devices.size(), Findings, Settings, LeftOut);
  // Warnings alone leave the status at CheckClean.
  return Count(Findings, Severity::Error) > 0 ? CheckErrors : CheckClean;
}
