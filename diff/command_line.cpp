// diff/command_line.cpp: the option table, read with wxWidgets' parser as the other programs do.
#include "diff/command_line.h"

#include "common/arguments.h"
#include "extract/wx_conversion.h"

#include <wx/cmdline.h>

namespace {

// The descriptions are empty because the help shown is HelpText, so an option added here has to be
// described there by hand. The wxCMD_LINE_NONE entry ends the table and must stay last.
const wxCmdLineEntryDesc DiffOptions[] = {
    {wxCMD_LINE_SWITCH, "h", "help", "", wxCMD_LINE_VAL_NONE, wxCMD_LINE_OPTION_HELP},
    {wxCMD_LINE_SWITCH, nullptr, "version", "", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_OPTION, nullptr, "format", "", wxCMD_LINE_VAL_STRING, 0},
    // Both optional for the parser, so that --version needs neither; counted below.
    {wxCMD_LINE_PARAM, nullptr, nullptr, "OLD", wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL},
    {wxCMD_LINE_PARAM, nullptr, nullptr, "NEW", wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_STRING, 0},
};

const char* const HelpText =
    "Usage: partdesc-diff [OPTION]... OLD NEW\n"
    "Report what changed between two aggregate documents written by partdesc-aggregate,\n"
    "device by device: devices added and removed, then each changed value with its path.\n"
    "\n"
    "      --format=text|gnu|json  how changes are printed (default: text)\n"
    "  -h, --help                  show this help and exit\n"
    "      --version               show the version and exit\n"
    "\n"
    "Exit status: 0 when nothing changed, 1 when something did, 2 on trouble.\n";

// The format an option value names; false for none.
bool ReadFormat(const std::string& Name, ReportFormat& Format) {
  // Names match exactly, so "JSON" is refused; Format is left untouched when nothing matches.
  if (Name == "text") {
    Format = ReportFormat::Text;
  } else if (Name == "gnu") {
    Format = ReportFormat::Gnu;
  } else if (Name == "json") {
    Format = ReportFormat::Json;
  } else {
    return false;
  }
  return true;
}

}  // namespace

// Settings is complete only when this returns true: a failure at the document count can leave
// Format already set and both paths not.
bool ParseDiffCommandLine(int argc, char** argv, DiffSettings& Settings, int& ExitStatus) {
  ConventionalCommandLine CommandLine("partdesc-diff", HelpText, DiffOptions, argc, argv);
  if (!CommandLine.Parse(ExitStatus)) return false;
  const wxCmdLineParser& Parser = CommandLine.Parser();
  wxString Format;
  // Without --format, Found returns false and Settings.Format keeps the value the caller passed
  // in, Text by default.
  if (Parser.Found("format", &Format) && !ReadFormat(StdBytes(Format), Settings.Format)) {
    ExitStatus = CommandLine.Fail("unknown format \"" + StdBytes(Format) + "\"; use text, gnu or json");
    return false;
  }
  // The table lets the parser accept fewer than two documents, so a command line with none or only
  // one is caught here.
  if (Parser.GetParamCount() != 2) {
    ExitStatus = CommandLine.Fail("two aggregate documents are needed, OLD and NEW");
    return false;
  }
  // Parameters are numbered in command-line order, so 0 is OLD; exchanging the two would report
  // additions as removals.
  Settings.OldPath = StdBytes(Parser.GetParam(0));
  Settings.NewPath = StdBytes(Parser.GetParam(1));
  return true;
}
