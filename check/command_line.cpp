// check/command_line.cpp: the option table, its help, and reading the options back.
#include "check/command_line.h"

#include "check/exit_status.h"
#include "check/rules.h"
#include "common/arguments.h"
#include "extract/wx_conversion.h"

#include <wx/cmdline.h>

#include <algorithm>
#include <vector>

namespace {

// The descriptions are empty because the help is written out in HelpText(), so a new option needs
// an entry here and a line there. The wxCMD_LINE_NONE entry ends the table and must stay last.
const wxCmdLineEntryDesc CheckOptions[] = {
    {wxCMD_LINE_SWITCH, "h", "help", "", wxCMD_LINE_VAL_NONE, wxCMD_LINE_OPTION_HELP},
    {wxCMD_LINE_SWITCH, nullptr, "version", "", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_OPTION, "I", "ImportDir", "", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "M", "Merge", "", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "format", "", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "enable", "", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "disable", "", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "severity", "", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_STRING, 0},
};

// The separator goes before each name but the first, so none trails. The help and the
// unknown-check message both take their list from here and thus follow CheckNames().
std::string JoinedCheckNames() {
  std::string Names;
  for (const std::string& Name : CheckNames()) Names += (Names.empty() ? "" : ", ") + Name;
  return Names;
}

std::string HelpText() {
  return "Usage: partdesc-check [OPTION]...\n"
         "Report what in the part description files and the merge file would make the\n"
         "aggregate document of partdesc-aggregate wrong, with file, line and column.\n"
         "\n"
         "  -I, --ImportDir=<dir>       directory of part description files\n"
         "                              (default: PartDescriptionFiles)\n"
         "  -M, --Merge=<file>          merge file (default: part_descriptions_merge.xml)\n"
         "      --format=gnu|json       how findings are printed (default: gnu)\n"
         "      --enable=CHECK[,CHECK...]   report only these checks\n"
         "      --disable=CHECK[,CHECK...]  report all checks but these\n"
         "      --severity=error|warning    report errors only, or errors and warnings\n"
         "                              (default: warning)\n"
         "  -h, --help                  show this help and exit\n"
         "      --version               show the version and exit\n"
         "\n"
         "Checks: " +
         JoinedCheckNames() +
         ".\n"
         "Exit status: 0 when no error is reported, 1 when one is, 2 on trouble.\n";
}

// Default comes back only when the option is absent; an option given with an empty value yields
// the empty string.
std::string Value(const wxCmdLineParser& Parser, const char* Name, const std::string& Default) {
  wxString Found;
  return Parser.Found(Name, &Found) ? StdBytes(Found) : Default;
}

// Every value the option Name was given, in order, so that a list given
// twice adds up rather than the last one counting alone.
std::vector<std::string> Values(const wxCmdLineParser& Parser, const char* Name) {
  std::vector<std::string> Given;
  for (const wxCmdLineArg& Argument : Parser.GetArguments()) {
    // The kind is tested first so that switches are passed over. Name must be the long name, as
    // the short one is not compared.
    if (Argument.GetKind() == wxCMD_LINE_OPTION && Argument.GetLongName() == Name) {
      Given.push_back(StdBytes(Argument.GetStrVal()));
    }
  }
  return Given;
}

// Empty items are kept: "a,,b" gives "a", "" and "b", "a," gives "a" and "", and an empty list
// gives one empty item. ReadChecks looks each of them up like any other name, so a stray comma is
// not silently skipped.
std::vector<std::string> SplitAtCommas(const std::string& List) {
  std::vector<std::string> Items;
  size_t Start = 0;
  for (size_t Comma; (Comma = List.find(',', Start)) != std::string::npos; Start = Comma + 1) {
    Items.push_back(List.substr(Start, Comma - Start));
  }
  Items.push_back(List.substr(Start));
  return Items;
}

// The checks a list names; false, with Unknown set, for a name that is none.
bool ReadChecks(const std::string& List, std::set<std::string>& Checks, std::string& Unknown) {
  const std::vector<std::string>& Known = CheckNames();
  for (const std::string& Name : SplitAtCommas(List)) {
    // Names ahead of the unknown one are already in Checks when this returns false, so the caller
    // must not use the set after a failure. ReadFilters passes local sets and drops them.
    if (std::find(Known.begin(), Known.end(), Name) == Known.end()) {
      Unknown = Name;
      return false;
    }
    Checks.insert(Name);
  }
  return true;
}

std::string UnknownCheck(const std::string& Name) {
  return "unknown check \"" + Name + "\"; the checks are " + JoinedCheckNames();
}

// --enable, --disable and --severity into Settings; an error message when one is wrong.
std::string ReadFilters(const wxCmdLineParser& Parser, CheckSettings& Settings) {
  const std::vector<std::string>& Known = CheckNames();
  std::set<std::string> Enabled(Known.begin(), Known.end());
  std::set<std::string> Disabled;
  std::string Unknown;
  // Without --enable every known check starts out reported; with it the set starts empty and each
  // list given adds its names.
  if (Parser.Found("enable")) Enabled.clear();
  for (const std::string& List : Values(Parser, "enable")) {
    if (!ReadChecks(List, Enabled, Unknown)) return UnknownCheck(Unknown);
  }
  for (const std::string& List : Values(Parser, "disable")) {
    if (!ReadChecks(List, Disabled, Unknown)) return UnknownCheck(Unknown);
  }
  // Disabled checks are taken out after all lists are read, so --disable wins whatever the order
  // on the command line: --enable=A,B with --disable=B reports only A. With --disable alone, the
  // rest of the known checks remain.
  for (const std::string& Name : Disabled) Enabled.erase(Name);
  Settings.Reported = Enabled;
  const std::string Severity = Value(Parser, "severity", "warning");
  if (Severity != "error" && Severity != "warning") {
    return "unknown severity \"" + Severity + "\"; use error or warning";
  }
  Settings.ErrorsOnly = Severity == "error";
  // This records that a filter option was given, not that it changed anything: --severity=warning
  // sets it although warning is the default.
  Settings.Filtered = Parser.Found("enable") || Parser.Found("disable") || Parser.Found("severity");
  return "";
}

}  // namespace

// Settings is filled step by step, so after a false return it may hold some of the options and
// only ExitStatus is meaningful.
bool ParseCheckCommandLine(int argc, char** argv, CheckSettings& Settings, int& ExitStatus) {
  ConventionalCommandLine CommandLine("partdesc-check", HelpText(), CheckOptions, argc, argv);
  if (!CommandLine.Parse(ExitStatus)) return false;
  const wxCmdLineParser& Parser = CommandLine.Parser();
  // Kept apart from the value, since -I may name the default directory and the two cases would
  // then look the same.
  Settings.ImportDirGiven = Parser.Found("I");
  // The current member serves as the default, so whatever the caller put in Settings stands unless
  // the option replaces it.
  Settings.ImportDir = Value(Parser, "I", Settings.ImportDir);
  Settings.MergePath = Value(Parser, "M", Settings.MergePath);
  const std::string Format = Value(Parser, "format", "gnu");
  if (Format != "gnu" && Format != "json") {
    ExitStatus = CommandLine.Fail("unknown format \"" + Format + "\"; use gnu or json");
    return false;
  }
  Settings.Json = Format == "json";
  // An empty string means the filters were read; otherwise the text is the message to fail with.
  const std::string Problem = ReadFilters(Parser, Settings);
  if (!Problem.empty()) {
    ExitStatus = CommandLine.Fail(Problem);
    return false;
  }
  return true;
}
