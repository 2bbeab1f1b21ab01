// common/arguments.h: the command-line conventions both programs follow: bytes intact, texts translated.
#pragma once

#include <wx/chartype.h>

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
