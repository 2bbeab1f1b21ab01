// common/arguments.cpp: command-line arguments, option texts and the conventions of the checker and the comparer.
#include "common/arguments.h"

#include "common/session.h"
#include "common/version.h"
#include "extract/logging.h"
#include "extract/wx_conversion.h"
#include "platform/output.h"

#include <wx/intl.h>
#include <wx/log.h>
#include <wx/msgout.h>

#include <cstdio>
#include <deque>

// Adapts the command line to the wxWidgets parser and applies the shared conventions for help,
// version and errors. Arguments are widened first and the parser is built on them; Parse then runs
// it with its messages held back and either lets the program go on or sets an exit status, 0 or 2.
WideArguments::WideArguments(int argc, char** argv) {
  for (int i = 0; i < argc; ++i) Texts_.push_back(WxBytes(argv[i]).ToStdWstring());
  // Pointers are taken only once all texts are in place, as a growing vector may move its strings.
  // For an empty text, &Text[0] points at the terminator.
  for (std::wstring& Text : Texts_) Pointers_.push_back(&Text[0]);
  Pointers_.push_back(nullptr);
}

const char* Translated(const char* Text) {
  // A deque leaves its elements where they are when it grows at the end, so pointers returned
  // earlier stay valid.
  static std::deque<std::string> Texts;
  Texts.push_back(StdBytes(wxGetTranslation(Text)));
  return Texts.back().c_str();
}

namespace {

// Holds what the wxWidgets parser would print, so that only its first line is told.
class HeldMessages : public wxMessageOutput {
 public:
  HeldMessages() : Previous_(wxMessageOutput::Set(this)) {}
  ~HeldMessages() override { wxMessageOutput::Set(Previous_); }
  HeldMessages(const HeldMessages&) = delete;
  HeldMessages& operator=(const HeldMessages&) = delete;

  std::string FirstLine() const { return Text_.substr(0, Text_.find('\n')); }

 protected:
  void Output(const wxString& Text) override { Text_ += StdBytes(Text); }

 private:
  wxMessageOutput* Previous_;
  std::string Text_;
};

// 0 when Text is written whole; else 2, with the error logged.
int WriteStandardOutput(const std::string& Text) {
  std::fwrite(Text.data(), 1, Text.size(), stdout);
  std::string Reason;
  if (platform::FlushStandardOutput(Reason)) return 0;
  LogError("Failed to write to standard output: %s.", Reason);
  return 2;
}

}  // namespace

ConventionalCommandLine::ConventionalCommandLine(const char* Program, std::string Help,
                                                 const wxCmdLineEntryDesc* Options, int argc, char** argv)
    : Program_(Program), Help_(std::move(Help)), Wide_(argc, argv), Parser_(Options, argc, Wide_.Pointers()) {}

bool ConventionalCommandLine::Parse(int& ExitStatus) {
  int ParserStatus;
  std::string Complaint;
  {
    // The block ends before Fail is called, so the previous message target is back and Fail's text
    // reaches it instead of Held.
    HeldMessages Held;
    ParserStatus = Parser_.Parse(false);
    Complaint = Held.FirstLine();
  }
  // wxWidgets returns a negative value when help was asked for and a positive one for a syntax
  // error.
  if (ParserStatus < 0) {
    ExitStatus = WriteStandardOutput(Help_);
    return false;
  }
  if (ParserStatus > 0) {
    ExitStatus = Fail(Complaint);
    return false;
  }
  if (Parser_.Found("version")) {
    ExitStatus = WriteStandardOutput(std::string(Program_) + " " + VersionText + "\n");
    return false;
  }
  return true;
}

int ConventionalCommandLine::Fail(const std::string& Message) const {
  const std::string Lines = std::string(Program_) + ": " + Message + "\nTry '" + Program_ + " --help'.\n";
  wxMessageOutput::Get()->Output(WxBytes(Lines));
  return 2;
}
