// common/arguments.cpp: command-line arguments and option texts for the wxWidgets parser.
#include "common/arguments.h"

#include "extract/bytes.h"

#include <wx/intl.h>

#include <deque>

WideArguments::WideArguments(int argc, char** argv) {
  for (int i = 0; i < argc; ++i) Texts_.push_back(WxBytes(argv[i]).ToStdWstring());
  for (std::wstring& Text : Texts_) Pointers_.push_back(&Text[0]);
  Pointers_.push_back(nullptr);
}

const char* Translated(const char* Text) {
  static std::deque<std::string> Texts;
  Texts.push_back(StdBytes(wxGetTranslation(Text)));
  return Texts.back().c_str();
}
