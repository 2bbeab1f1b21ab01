// check/findings.h: what the checker found, and the two ways it prints them.
#pragma once

#include <string>
#include <vector>

enum class Severity { Error, Warning };

/// One finding: about the element that begins at Line and Column of Path,
/// or about the whole file when Line is 0.
struct Finding {
  std::string Path;
  unsigned long Line = 0;
  unsigned long Column = 0;
  Severity Level = Severity::Warning;
  std::string Check;    // a stable name: "load", "device-name", ...
  std::string Message;  // one line
};

/// By path (bytewise), line and column, then check and message.
void SortFindings(std::vector<Finding>& Findings);

/// One line a finding, "path:line:column: error|warning: message [check]",
/// or "path: ..." for a finding about a whole file. Bytes pass unchanged.
std::string FormatGnu(const std::vector<Finding>& Findings);

/// One JSON array of objects with "path", "line", "column" (null for a
/// finding about a whole file), "severity", "check" and "message".
std::string FormatJson(const std::vector<Finding>& Findings);
