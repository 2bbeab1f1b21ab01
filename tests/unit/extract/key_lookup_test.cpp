// tests/unit/extract/key_lookup_test.cpp: the dollar rule, key lookup and element writing.
#include "extract/key_lookup.h"
#include "xml/load.h"
#include "xml/print.h"

#include <gtest/gtest.h>

namespace {

// ApplyDollarRule rewrites its argument in place, hence the copy. The first character alone
// decides: "$1E $95" becomes "0x1E 0x95" and "$$" becomes "0x0x", while " $1E" and "1E$" stay as
// they are.
TEST(ApplyDollarRule, OnlyALeadingDollarRewritesEveryDollar) {
  const std::pair<std::string, std::string> Cases[] = {
      {"$1E", "0x1E"}, {"$1E $95", "0x1E 0x95"}, {"$$", "0x0x"}, {"1E$", "1E$"}, {"0x1E", "0x1E"},
      {"", ""},        {" $1E", " $1E"},
  };
  for (const auto& [In, Want] : Cases) {
    std::string Value = In;
    ApplyDollarRule(Value);
    EXPECT_EQ(Want, Value) << In;
  }
}

struct KeyCase {
  std::string Xml, Path, Want;
};
void PrintTo(const KeyCase& Case, std::ostream* Out) { *Out << Case.Xml; }

// An empty first match is passed over for a later one, and text stops at the first child element,
// so "before<x>in</x>after" gives "before". Plain text is trimmed and its white space condensed,
// but CDATA keeps its blanks, and a leading blank keeps the dollar rule off. The last path is
// malformed XPath and gives an empty result.
const KeyCase KeyCases[] = {
    {"<AVRPART><ID>$1E</ID></AVRPART>", "/AVRPART/ID", "0x1E"},
    {"<AVRPART><ID>  a \n\t b  </ID></AVRPART>", "/AVRPART/ID", "a b"},
    {"<AVRPART><ID/><ID>second</ID></AVRPART>", "/AVRPART/ID", "second"},
    {"<AVRPART><ID><!--c-->after</ID></AVRPART>", "/AVRPART/ID", "after"},
    {"<AVRPART><ID>before<x>in</x>after</ID></AVRPART>", "/AVRPART/ID", "before"},
    {"<AVRPART><ID><![CDATA[ $raw ]]></ID></AVRPART>", "/AVRPART/ID", " $raw "},
    {"<Other><ID>x</ID></Other><AVRPART><ID>y</ID></AVRPART>", "/AVRPART/ID", "y"},
    {"<Other><ID>x</ID></Other>", "/AVRPART/ID", ""},
    {"<AVRPART/>", "/AVRPART/ID", ""},
    {"<!-- no element -->", "/AVRPART/ID", ""},
    {"<AVRPART><ID>x</ID></AVRPART>", "/AVRPART/ID[", ""},
};

class GetXMLKeyTextTest : public testing::TestWithParam<KeyCase> {};

TEST_P(GetXMLKeyTextTest, FindsTextOrEmpty) {
  pugi::xml_document DocIn;
  ASSERT_TRUE(LoadXMLString(GetParam().Xml, DocIn));
  // Starting from a filled string shows that finding nothing clears the result instead of leaving
  // the old value.
  std::string Result = "stale";
  GetXMLKeyText(DocIn, GetParam().Path, Result);
  EXPECT_EQ(GetParam().Want, Result);
}

INSTANTIATE_TEST_SUITE_P(Keys, GetXMLKeyTextTest, testing::ValuesIn(KeyCases));

TEST(WriteElement, AlwaysOneTextNodeNeverMerged) {
  pugi::xml_document DocOut;
  pugi::xml_node Device = DocOut.append_child("D");
  // Even an empty value gets a text node, so this prints as "<Speed></Speed>" and not as "<Speed
  // />".
  WriteElement(Device, "Speed", "");
  WriteElement(Device, "Speed", "a&<b");
  EXPECT_EQ("<D>\n    <Speed></Speed>\n    <Speed>a&amp;&lt;b</Speed>\n</D>\n", PrintXMLDocument(DocOut));
}

}  // namespace
