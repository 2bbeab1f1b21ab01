// app/command_line.cpp: the option table, the logo, and reading the options back.
#include "app/command_line.h"

#include "app/exit_status.h"
#include "common/arguments.h"
#include "common/logging.h"
#include "common/session.h"
#include "common/version.h"
#include "extract/wx_conversion.h"
#include "platform/output.h"

#include <wx/intl.h>
#include <wx/log.h>

#include <cstdio>
#include <string>

namespace {

wxString Logo() {
  return wxString::Format("%d %d %d %s %s", VersionMajor, VersionMinor, VersionPatch, __DATE__, __TIME__);
}

// An option given on the command line replaces its setting, with a verbose message.
void ReadOption(const wxCmdLineParser& cmdParser, const char* Name, const char* Message, std::string& Setting) {
  wxString Value;
  if (!cmdParser.Found(Name, &Value)) return;
  Setting = StdBytes(Value);
  wxLogVerbose(wxGetTranslation(Message), Value);
}

}  // namespace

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
  wxCmdLineParser cmdParser(cmdLineDesc, argc, Wide.Pointers());
  const wxString time_date_wxS = Logo();
  cmdParser.SetLogo(time_date_wxS);
  const int ParserStatus = cmdParser.Parse(true);
  if (ParserStatus != 0) {
    ExitStatus = ParserStatus < 0 ? ExitDone : ParserStatus;
    return false;
  }
  if (cmdParser.Found("version")) {
    std::printf("partdesc-aggregate %s\n", VersionText);
    std::string Reason;
    ExitStatus = ExitDone;
    if (!platform::FlushStandardOutput(Reason)) {
      LogError("Failed to write to standard output: %s.", Reason);
      ExitStatus = ExitDumpFailed;
    }
    return false;
  }
  Settings.dump_b = cmdParser.Found("d");
  Settings.verbose_b = cmdParser.Found("v");
  if (Settings.verbose_b) {
    wxLog::SetVerbose(true);
    wxLogVerbose(wxGetTranslation("Verbose message mode is now enabled."));
  }
  Settings.quiet_b = cmdParser.Found("q");
  if (Settings.quiet_b && Settings.verbose_b) {
    LogError("Quite and Verbose can not be specified at the same time.");
    ExitStatus = ExitQuietAndVerbose;
    return false;
  }
  ReadOption(cmdParser, "I", "Importing AVR Studio [TM] files from: \"%s\"", Settings.ImportDir);
  ReadOption(cmdParser, "M", "Using Merge file name: \"%s\"", Settings.MergePath);
  ReadOption(cmdParser, "o", "Using output file name: \"%s\"", Settings.OutputPath);
  return true;
}
