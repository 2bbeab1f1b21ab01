// app/command_line.cpp: the option table, the logo, and reading the options back.
#include "app/command_line.h"

#include "app/exit_status.h"
#include "common/arguments.h"
#include "common/session.h"
#include "common/version.h"
#include "extract/logging.h"
#include "extract/wx_conversion.h"
#include "platform/output.h"

#include <wx/intl.h>
#include <wx/log.h>

#include <cstdio>
#include <string>

namespace {

// Made with the C library rather than wxString::Format, which does not check
// the memory it takes: this runs at every start, however little memory there is.
wxString Logo() {
  // Three ints of at most 11 characters, the 11 of __DATE__, the 8 of __TIME__ and four spaces
  // make 56 characters, so 64 bytes hold the text and its terminator.
  char Text[64];
  std::snprintf(Text, sizeof Text, "%d %d %d %s %s", VersionMajor, VersionMinor, VersionPatch, __DATE__, __TIME__);
  return WxBytes(Text);
}

// An option given on the command line replaces its setting, with a verbose message.
void ReadOption(const wxCmdLineParser& Parser, const char* Name, const char* Message, std::string& Setting) {
  wxString Value;
  // An option that was not given leaves Setting as the caller filled it, so defaults survive.
  if (!Parser.Found(Name, &Value)) return;
  Setting = StdBytes(Value);
  LogVerbose(Message, Setting);
}

}  // namespace

// Found looks entries up by the names given here; "version" has no short name and is found by its
// long one. With no parameter entry, a stray argument is a syntax error. The wxCMD_LINE_NONE entry
// ends the table and must stay last.
const wxCmdLineEntryDesc cmdLineDesc[] = {
    {wxCMD_LINE_SWITCH, "h", Translated("help"), Translated("Displays this help message "), wxCMD_LINE_VAL_NONE,
     wxCMD_LINE_OPTION_HELP},
    {wxCMD_LINE_OPTION, "I", Translated("ImportDir"), Translated("Directory holding AVR Studio [TM] XML files"),
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "o", Translated("Output"), Translated("Name to use for output XML file"), wxCMD_LINE_VAL_STRING,
     0},
    {wxCMD_LINE_OPTION, "M", Translated("Merge"), Translated("Name to use for input 'Merge' XML file"),
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, "d", Translated("dump"), Translated("Dump XML Tree, for debugging"), wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, "v", Translated("verbose"), Translated("Verbosely follow program progress"),
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, "q", Translated("quiet"), Translated("Suppress all output but error messages"),
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, nullptr, "version", Translated("Show the version and exit"), wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_STRING, 0},
};

bool ParseCommandLine(int argc, char** argv, RunSettings& Settings, int& ExitStatus) {
  WideArguments Wide(argc, argv);
  wxCmdLineParser Parser(cmdLineDesc, argc, Wide.Pointers());
  const wxString BuildLogo = Logo();
  Parser.SetLogo(BuildLogo);
  const int ParserStatus = Parser.Parse(true);
  if (ParserStatus != 0) {
    // Parse gives -1 once it has shown the help, which becomes ExitDone; a positive result, a
    // syntax error, is passed on as it is.
    ExitStatus = ParserStatus < 0 ? ExitDone : ParserStatus;
    return false;
  }
  // Tested before the other switches, so --version along with both -q and -v still prints the
  // version.
  if (Parser.Found("version")) {
    std::printf("partdesc-aggregate %s\n", VersionText);
    std::string Reason;
    ExitStatus = ExitDone;
    // printf may only have filled a buffer; flushing here lets a failed write, on a full disk for
    // instance, change the exit status.
    if (!platform::FlushStandardOutput(Reason)) {
      LogError("Failed to write to standard output: %s.", Reason);
      ExitStatus = ExitDumpFailed;
    }
    return false;
  }
  Settings.Dump = Parser.Found("d");
  Settings.Verbose = Parser.Found("v");
  // Turned on before the ReadOption calls below, whose verbose messages would otherwise be
  // dropped.
  if (Settings.Verbose) {
    wxLog::SetVerbose(true);
    LogVerbose("Verbose message mode is now enabled.");
  }
  Settings.Quiet = Parser.Found("q");
  // On this return the three switches are already stored in Settings, but the paths are not.
  if (Settings.Quiet && Settings.Verbose) {
    LogError("Quite and Verbose can not be specified at the same time.");
    ExitStatus = ExitQuietAndVerbose;
    return false;
  }
  ReadOption(Parser, "I", "Importing AVR Studio [TM] files from: \"%s\"", Settings.ImportDir);
  ReadOption(Parser, "M", "Using Merge file name: \"%s\"", Settings.MergePath);
  ReadOption(Parser, "o", "Using output file name: \"%s\"", Settings.OutputPath);
  return true;
}
