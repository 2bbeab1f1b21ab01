// diff/report.h: the three ways the comparer prints changes.
#pragma once

#include "diff/changes.h"

#include <string>
#include <vector>

enum class ReportFormat { Text, Gnu, Json };

/// For a person: "+ name" for a device added, "- name" for one removed,
/// "~ name" and then its changes indented, one a line; then "Configuration"
/// and its changes. A change reads "path: old -> new", "+ path: value" or
/// "- path: value" (": value" only where there is one). Changes sorted by
/// SortChanges; bytes pass unchanged.
std::string FormatText(const std::vector<Change>& Changes);

/// For editors: "file:line:column: changed|added|removed: path: ...", the
/// place in NewPath, or in OldPath for a removal.
std::string FormatGnu(const std::vector<Change>& Changes, const std::string& OldPath, const std::string& NewPath);

/// One JSON array of objects with "kind", "device" (null in Configuration),
/// "path", "old", "new", "old_line" and "new_line" (null where there is none).
std::string FormatJson(const std::vector<Change>& Changes);

std::string FormatChanges(ReportFormat Format, const std::vector<Change>& Changes, const std::string& OldPath,
                          const std::string& NewPath);
