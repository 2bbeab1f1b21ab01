// import/command_line.cpp: the option table, read with wxWidgets' parser as the other programs do.
#include "import/command_line.h"

#include "common/arguments.h"
#include "extract/wx_conversion.h"

#include <wx/cmdline.h>

namespace {

// The long names are also the keys that ParseImportCommandLine asks the parser for, so a name
// changed here must be changed there too. The wxCMD_LINE_NONE entry ends the table: the parser
// reads entries until it meets it.
const wxCmdLineEntryDesc ImportOptions[] = {
    {wxCMD_LINE_SWITCH, "h", "help", "", wxCMD_LINE_VAL_NONE, wxCMD_LINE_OPTION_HELP},
    {wxCMD_LINE_SWITCH, nullptr, "version", "", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_OPTION, "o", "output", "", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, nullptr, "force", "", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "n", "dry-run", "", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "v", "verbose", "", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "q", "quiet", "", wxCMD_LINE_VAL_NONE, 0},
    // Optional for the parser, so that --version needs none; counted below.
    {wxCMD_LINE_PARAM, nullptr, nullptr, "SOURCE", wxCMD_LINE_VAL_STRING,
     wxCMD_LINE_PARAM_OPTIONAL | wxCMD_LINE_PARAM_MULTIPLE},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_STRING, 0},
};

// Plain text, not built from ImportOptions: an option added there must be written here by hand, as
// must a new default of ImportSettings::OutputDir.
const char* const HelpText =
    "Usage: partdesc-import [OPTION]... SOURCE...\n"
    "Write a part description file for partdesc-aggregate for every device of the\n"
    "ATDF files of Microchip's device packs: SOURCE is an .atdf file, a device pack\n"
    "(.atpack), or a directory searched with its subdirectories for *.atdf.\n"
    "\n"
    "  -o, --output=<dir>          where the files are written, one <device>.xml each\n"
    "                              (default: PartDescriptionFiles, made when missing)\n"
    "      --force                 replace files that partdesc-import did not write\n"
    "  -n, --dry-run               list what would be written and replaced, write nothing\n"
    "  -v, --verbose               say what each file gets\n"
    "  -q, --quiet                 only errors\n"
    "  -h, --help                  show this help and exit\n"
    "      --version               show the version and exit\n"
    "\n"
    "Exit status: 0 when every device is written, 1 when a source or a device is not\n"
    "(each reported; the others are written), 2 on trouble.\n";

}  // namespace

// Expects a fresh Settings, since sources are appended to those it holds. After false, Settings
// may be half filled and only ExitStatus counts.
bool ParseImportCommandLine(int argc, char** argv, ImportSettings& Settings, int& ExitStatus) {
  ConventionalCommandLine CommandLine("partdesc-import", HelpText, ImportOptions, argc, argv);
  if (!CommandLine.Parse(ExitStatus)) return false;
  const wxCmdLineParser& Parser = CommandLine.Parser();
  wxString Output;
  // Output is filled only when -o is given, so the default directory stays otherwise. StdBytes
  // makes one byte of each character, U+00E9 giving 0xE9.
  if (Parser.Found("output", &Output)) Settings.OutputDir = StdBytes(Output);
  Settings.Force = Parser.Found("force");
  Settings.DryRun = Parser.Found("dry-run");
  Settings.Verbose = Parser.Found("verbose");
  Settings.Quiet = Parser.Found("quiet");
  // The parser takes each switch by itself, so the clash is looked for here. The checks from here
  // on stop at the first error: "-v -q" without a SOURCE reports only the clash.
  if (Settings.Verbose && Settings.Quiet) {
    ExitStatus = CommandLine.Fail("-v and -q cannot be given together");
    return false;
  }
  // The default is not empty, so only an empty value given to -o ends here.
  if (Settings.OutputDir.empty()) {
    ExitStatus = CommandLine.Fail("the output directory (-o) is empty");
    return false;
  }
  // Order and duplicates are kept: "b a b" gives three sources.
  for (size_t i = 0; i < Parser.GetParamCount(); ++i) Settings.Sources.push_back(StdBytes(Parser.GetParam(i)));
  if (Settings.Sources.empty()) {
    ExitStatus = CommandLine.Fail("no SOURCE given: name .atdf files, packs, or directories that hold .atdf files");
    return false;
  }
  return true;
}
