// common/arguments.h: the command-line conventions the programs follow: bytes intact, texts translated, help and errors
// told plainly.
#pragma once

#include <wx/chartype.h>
#include <wx/cmdline.h>

#include <string>
#include <vector>

/// The arguments as the wxWidgets parser takes them: each byte one wide
/// character (U+0000 to U+00FF), so that any byte comes back out of the
/// parser unchanged through StdBytes.
class WideArguments {
 public:
  WideArguments(int argc, char** argv);
  wxChar** Pointers() { return Pointers_.data(); }

 private:
  std::vector<std::wstring> Texts_;
  std::vector<wxChar*> Pointers_;
};

/// The translation of Text as a C string that lives as long as the process,
/// for option tables that hold plain C strings.
const char* Translated(const char* Text);

/// The command line of a program that follows the common conventions (the
/// checker and the comparer): help on standard output, "--version", and a
/// command-line error told in one line. The option table must hold the
/// switches "h"/"help" (wxCMD_LINE_OPTION_HELP) and "version".
class ConventionalCommandLine {
 public:
  /// Help is the whole help text, printed as it stands.
  ConventionalCommandLine(const char* Program, std::string Help, const wxCmdLineEntryDesc* Options, int argc,
                          char** argv);

  /// True to go on. False when the process is to end with ExitStatus: help
  /// or "PROGRAM VERSION" printed on standard output (0; 2 with an error line
  /// when it cannot be written), or an error reported as by Fail (2).
  bool Parse(int& ExitStatus);

  const wxCmdLineParser& Parser() const { return Parser_; }

  /// Reports a command-line error on standard error, "PROGRAM: Message" and
  /// "Try 'PROGRAM --help'.", and returns 2.
  int Fail(const std::string& Message) const;

 private:
  const char* Program_;
  std::string Help_;
  WideArguments Wide_;
  wxCmdLineParser Parser_;
};
