// platform/temporary_name.h: the names of the save's temporary files, alike on every system.
#pragma once

#include <string>

namespace platform {

/// How many random letters end a temporary name.
constexpr size_t RandomLetters = 6;

/// The start of every temporary name for the file Name: "." + Name +
/// ".partdesc-tmp.", hidden where a name can hide it, so that a run over the
/// output's directory never takes it for a part description file, marked as
/// this program's, so that cleaning never takes a file a person named, and
/// with Name cut short, before a character, where it would not fit the
/// limit of 255 on names.
std::string TemporaryStem(const std::string& Name);

/// A temporary name for Name: its stem and a letter for each of the
/// RandomLetters bytes of Random.
std::string TemporaryName(const std::string& Name, const unsigned char (&Random)[RandomLetters]);

/// Whether Entry is a temporary name of the file whose stem is Stem.
bool IsTemporaryNameOf(const char* Entry, const std::string& Stem);

}  // namespace platform
