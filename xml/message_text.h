// xml/message_text.h: pieces of one-line messages: quoted input, and places in files.
#pragma once

#include <string>
#include <string_view>

/// Text with every byte below 0x20 written as an escape ("\n", "\r", "\t",
/// or "\xNN"), so that a message quoting input stays on one line. Every
/// other byte passes unchanged.
std::string OneLine(std::string_view Text);

/// Text as a report for a terminal shows it: every byte below 0x20 but the
/// tab, and DEL, written as OneLine writes it, so that no name or value can
/// write a line of the report or move the terminal's cursor; tabs and every
/// other byte pass unchanged.
std::string TerminalText(std::string_view Text);

/// "Path:Line:Column", the form compilers use, or Path alone when Line is 0
/// (no place in the file).
std::string FilePlace(const std::string& Path, unsigned long Line, unsigned long Column);
