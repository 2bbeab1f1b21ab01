// xml/message_text.h: pieces of one-line messages: quoted input, and places in files.
#pragma once

#include <string>
#include <string_view>

/// Text with every byte below 0x20 written as an escape ("\n", "\r", "\t",
/// or "\xNN"), so that a message quoting input stays on one line. Every
/// other byte passes unchanged.
std::string OneLine(std::string_view Text);

/// Whether the byte at Text[i] starts a control character a terminal acts
/// on, and how many bytes it takes: a byte below 0x20 but the tab, DEL, and
/// the C1 controls U+0080 to U+009F in UTF-8 (C2 80 to C2 9F); 0 for any
/// other byte.
size_t TerminalControlAt(std::string_view Text, size_t i);

/// Calls Put(Bytes, Size) with the pieces of Text as a terminal is to show
/// it: each byte of a control character TerminalControlAt finds written as
/// "\n", "\r" or "\xNN", every other byte as it is. Takes no memory, so
/// that a log line can be made with it when memory has run out.
template <typename Putter>
void PutTerminalText(std::string_view Text, const Putter& Put) {
  size_t Plain = 0;
  for (size_t i = 0; i < Text.size();) {
    const size_t Control = TerminalControlAt(Text, i);
    if (Control == 0) {
      ++i;
      continue;
    }
    Put(Text.data() + Plain, i - Plain);
    for (const size_t End = i + Control; i < End; ++i) {
      static const char Hex[] = "0123456789ABCDEF";
      const unsigned char Code = static_cast<unsigned char>(Text[i]);
      const char Named[2] = {'\\', Code == '\n' ? 'n' : 'r'};
      const char Escape[4] = {'\\', 'x', Hex[Code >> 4], Hex[Code & 0xF]};
      if (Code == '\n' || Code == '\r') {
        Put(Named, sizeof Named);
      } else {
        Put(Escape, sizeof Escape);
      }
    }
    Plain = i;
  }
  Put(Text.data() + Plain, Text.size() - Plain);
}

/// Text as a report or a log line on a terminal shows it (PutTerminalText),
/// so that no name or value can write a line of its own or move the
/// terminal's cursor.
std::string TerminalText(std::string_view Text);

/// "Path:Line:Column", the form compilers use, or Path alone when Line is 0
/// (no place in the file).
std::string FilePlace(const std::string& Path, unsigned long Line, unsigned long Column);
