// tests/unit/platform/temporary_name_test.cpp: the save's temporary names, marked and cut whole.
#include "platform/temporary_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const unsigned char Random[platform::RandomLetters] = {0, 1, 2, 61, 62, 200};

TEST(TemporaryName, CarriesTheMarkerAndIsToldApartFromNamesPeopleGive) {
  const std::string Stem = platform::TemporaryStem("part_descriptions.xml");
  EXPECT_EQ(".part_descriptions.xml.partdesc-tmp.", Stem);
  const std::string Name = platform::TemporaryName("part_descriptions.xml", Random);
  EXPECT_TRUE(platform::IsTemporaryNameOf(Name.c_str(), Stem)) << Name;
  for (const char* Other : {".part_descriptions.xml.backup", ".part_descriptions.xml.240101",
                            ".part_descriptions.xml.partdesc-tmp.ab", ".part_descriptions.xml.partdesc-tmp.abc12!",
                            ".other.xml.partdesc-tmp.abc123", "part_descriptions.xml.partdesc-tmp.abc123"}) {
    EXPECT_FALSE(platform::IsTemporaryNameOf(Other, Stem)) << Other;
  }
}

// A long name is cut to fit 255 bytes, before a character, never inside one: cut inside, it is
// no UTF-8, and Windows lists it under another name that never matches.
TEST(TemporaryName, LongNamesCutBeforeACharacter) {
  for (const std::string& Character :
       {std::string("n"), std::string("\xC3\xA9"), std::string("\xE6\x97\xA5"), std::string("\xF0\x9F\x98\x80")}) {
    std::string Output;
    while (Output.size() < 300) Output += Character;
    const std::string Stem = platform::TemporaryStem(Output);
    const std::string Name = platform::TemporaryName(Output, Random);
    SCOPED_TRACE(Character);
    EXPECT_LE(Name.size(), 255u);
    EXPECT_GT(Name.size(), 255u - Character.size());
    const std::string Kept = Stem.substr(1, Stem.size() - 1 - std::string(".partdesc-tmp.").size());
    EXPECT_EQ(0u, Kept.size() % Character.size());
    EXPECT_EQ(0, Output.compare(0, Kept.size(), Kept));
    EXPECT_TRUE(platform::IsTemporaryNameOf(Name.c_str(), Stem));
  }
}

}  // namespace
