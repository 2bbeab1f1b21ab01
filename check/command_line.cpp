// check/command_line.cpp: the option table, read with wxWidgets' parser as the aggregate tool does.
#include "check/command_line.h"

#include "check/exit_status.h"
#include "common/arguments.h"
#include "extract/bytes.h"

#include <wx/cmdline.h>
#include <wx/intl.h>
#include <wx/log.h>

namespace {

const wxCmdLineEntryDesc CheckOptions[] = {
    {wxCMD_LINE_SWITCH, "h", Translated("help"), Translated("Displays this help message "),
     wxCMD_LINE_VAL_NONE, wxCMD_LINE_OPTION_HELP},
    {wxCMD_LINE_OPTION, "I", Translated("ImportDir"),
     Translated("Directory holding AVR Studio [TM] XML files"), wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "M", Translated("Merge"),
     Translated("Name to use for input 'Merge' XML file"), wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, Translated("format"),
     Translated("How findings are printed: gnu (one per line, the default) or json"), wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_STRING, 0},
};

void ReadOption(const wxCmdLineParser& Parser, const char* Name, std::string& Setting) {
  wxString Value;
  if (Parser.Found(Name, &Value)) Setting = StdBytes(Value);
}

}  // namespace

bool ParseCheckCommandLine(int argc, char** argv, CheckSettings& Settings, int& ExitStatus) {
  WideArguments Wide(argc, argv);
  wxCmdLineParser Parser(CheckOptions, argc, Wide.Pointers());
  Parser.SetLogo("partdesc-check: find what would make the aggregate document wrong");
  const int ParserStatus = Parser.Parse(true);
  if (ParserStatus != 0) {
    ExitStatus = ParserStatus < 0 ? CheckClean : CheckUsage;
    return false;
  }
  ReadOption(Parser, "I", Settings.PartDiscriptionDir);
  ReadOption(Parser, "M", Settings.PartDesciptionNameMerge);
  std::string Format = "gnu";
  ReadOption(Parser, "format", Format);
  if (Format != "gnu" && Format != "json") {
    wxLogError(wxGetTranslation("Unknown format \"%s\": use gnu or json."), WxBytes(Format));
    ExitStatus = CheckUsage;
    return false;
  }
  Settings.Json = Format == "json";
  return true;
}
