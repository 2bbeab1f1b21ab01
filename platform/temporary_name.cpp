// platform/temporary_name.cpp: the stem, the random letters, and telling the names apart.
#include "platform/temporary_name.h"

#include <cstring>

namespace platform {

namespace {

constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr size_t LongestName = 255;

// What every temporary name carries after the output's name: no person names
// a file so, and cleaning touches nothing else.
constexpr char Marker[] = ".partdesc-tmp.";

bool IsContinuationByte(char Byte) { return (static_cast<unsigned char>(Byte) & 0xC0) == 0x80; }

}  // namespace

std::string TemporaryStem(const std::string& Name) {
  std::string Stem = "." + Name;
  const size_t Room = LongestName - std::strlen(Marker) - RandomLetters;
  if (Stem.size() > Room) {
    // Cut before a character, never inside one: a name of invalid UTF-8
    // is not the name Windows gives back when the directory is listed.
    size_t Cut = Room;
    while (Cut > 1 && IsContinuationByte(Stem[Cut])) --Cut;
    Stem.resize(Cut);
  }
  return Stem + Marker;
}

std::string TemporaryName(const std::string& Name, const unsigned char (&Random)[RandomLetters]) {
  std::string Temporary = TemporaryStem(Name);
  for (unsigned char Byte : Random) Temporary += Letters[Byte % (sizeof Letters - 1)];
  return Temporary;
}

bool IsTemporaryNameOf(const char* Entry, const std::string& Stem) {
  return std::strlen(Entry) == Stem.size() + RandomLetters && Stem.compare(0, Stem.size(), Entry, Stem.size()) == 0 &&
         std::strspn(Entry + Stem.size(), Letters) == RandomLetters;
}

}  // namespace platform
