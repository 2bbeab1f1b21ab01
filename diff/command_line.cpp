// diff/command_line.cpp: the option table, read with wxWidgets' parser as the other programs do.
#include "diff/command_line.h"

#include "common/arguments.h"
#include "diff/exit_status.h"
#include "extract/bytes.h"

#include <wx/cmdline.h>
#include <wx/intl.h>
#include <wx/log.h>

namespace {

const wxCmdLineEntryDesc DiffOptions[] = {
    {wxCMD_LINE_SWITCH, "h", Translated("help"), Translated("Displays this help message "),
     wxCMD_LINE_VAL_NONE, wxCMD_LINE_OPTION_HELP},
    {wxCMD_LINE_OPTION, nullptr, Translated("format"),
     Translated("How changes are printed: text (the default), gnu or json"), wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_PARAM, nullptr, nullptr, Translated("OLD"), wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_PARAM, nullptr, nullptr, Translated("NEW"), wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_STRING, 0},
};

// The format an option value names; false for none.
bool ReadFormat(const std::string& Name, ReportFormat& Format) {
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

bool ParseDiffCommandLine(int argc, char** argv, DiffSettings& Settings, int& ExitStatus) {
  WideArguments Wide(argc, argv);
  wxCmdLineParser Parser(DiffOptions, argc, Wide.Pointers());
  Parser.SetLogo("partdesc-diff: what changed between two aggregate documents");
  const int ParserStatus = Parser.Parse(true);
  if (ParserStatus != 0) {
    ExitStatus = ParserStatus < 0 ? DiffSame : DiffTrouble;
    return false;
  }
  wxString Format;
  if (Parser.Found("format", &Format) && !ReadFormat(StdBytes(Format), Settings.Format)) {
    wxLogError(wxGetTranslation("Unknown format \"%s\": use text, gnu or json."), Format);
    ExitStatus = DiffTrouble;
    return false;
  }
  Settings.OldPath = StdBytes(Parser.GetParam(0));
  Settings.NewPath = StdBytes(Parser.GetParam(1));
  return true;
}
