// check/findings.cpp: sorting and printing findings.
#include "check/findings.h"

#include "common/json.h"
#include "xml/message_text.h"

#include <algorithm>
#include <tuple>

namespace {

const char* SeverityName(Severity Level) { return Level == Severity::Error ? "error" : "warning"; }

// Only the gnu format goes through TerminalText; FormatJson passes the path to JsonString instead.
std::string Location(const Finding& Item) { return TerminalText(FilePlace(Item.Path, Item.Line, Item.Column)); }

}  // namespace

void SortFindings(std::vector<Finding>& Findings) {
  std::stable_sort(Findings.begin(), Findings.end(), [](const Finding& A, const Finding& B) {
    return std::tie(A.Path, A.Line, A.Column, A.Check, A.Message) <
           std::tie(B.Path, B.Line, B.Column, B.Check, B.Message);
  });
}

std::string FormatGnu(const std::vector<Finding>& Findings) {
  std::string Out;
  for (const Finding& Item : Findings) {
    Out += Location(Item) + ": " + SeverityName(Item.Level) + ": " + TerminalText(Item.Message) + " [" + Item.Check +
           "]\n";
  }
  return Out;
}

std::string FormatJson(const std::vector<Finding>& Findings) {
  std::string Out = "[";
  for (size_t i = 0; i < Findings.size(); ++i) {
    const Finding& Item = Findings[i];
    const std::string Line = Item.Line ? std::to_string(Item.Line) : "null";
    // The column depends on Line too, so both are null together.
    const std::string Column = Item.Line ? std::to_string(Item.Column) : "null";
    Out += i ? ",\n  " : "\n  ";
    // Check goes in without JsonString, so check names must hold nothing that JSON needs escaped.
    Out += "{\"path\": " + JsonString(Item.Path) + ", \"line\": " + Line + ", \"column\": " + Column +
           ", \"severity\": \"" + SeverityName(Item.Level) + "\", \"check\": \"" + Item.Check +
           "\", \"message\": " + JsonString(Item.Message) + "}";
  }
  // No findings gives "[]" on one line, still a valid array.
  return Out + (Findings.empty() ? "]\n" : "\n]\n");
}
