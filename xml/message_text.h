// xml/one_line.h: input bytes quoted in a one-line message.
#pragma once

#include <string>
#include <string_view>

/// Text with every byte below 0x20 written as an escape ("\n", "\r", "\t",
/// or "\xNN"), so that a message quoting input stays on one line. Every
/// other byte passes unchanged.
std::string OneLine(std::string_view Text);
