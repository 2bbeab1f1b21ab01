// tests/unit/xml/xpath_test.cpp: the queries the tool makes, over loaded documents.
#include "xml/xpath.h"
#include "xml/load.h"

#include <gtest/gtest.h>

namespace {

// Most tests here load this document afresh, query it from its first element and compare texts,
// counts or names with what is written in it. Its shapes carry the cases: an empty SPEED before a
// filled one, comments beside values, text split by a child, LOCKBIT registers outside the NVM
// module, and two top-level elements. Changing a name, a value or the order here shifts the
// results expected below.
const char Part[] =
    "<AVRPART>"
    "<ADMIN><PART_NAME>ATmega8</PART_NAME><SPEED/><SPEED>16MHz</SPEED>"
    "<SIGNATURE><ADDR000>$1E</ADDR000><!--c--><ADDR001>$93</ADDR001></SIGNATURE></ADMIN>"
    "<MEMORY><EEPROM><!--c-->512</EEPROM><PROG_FLASH>8192<x/>tail</PROG_FLASH></MEMORY>"
    "<ICE_SETTINGS><STK500_2><a>1</a></STK500_2><STK500><b>2</b></STK500></ICE_SETTINGS>"
    "<V2><templates>"
    "<module class=\"NVM\"><registers memspace=\"FUSE\" enum=\"R\"><f enum=\"B\"/><f enum=\"A\"/></registers>"
    "<enumerator name=\"A\"/></module>"
    "<module class=\"X\"><registers memspace=\"LOCKBIT\"/><enumerator name=\"B\"/></module>"
    "</templates></V2>"
    "</AVRPART>"
    "<Second><![CDATA[cdata text]]></Second>";

// An empty Want covers three outcomes that SelectString does not tell apart: no match, an
// expression that does not parse, and a result that is not a node set.
struct StringCase {
  std::string Path, Want;
};

TEST(SelectString, TextValues) {
  pugi::xml_document Doc;
  ASSERT_TRUE(LoadXMLString(Part, Doc));
  const StringCase Cases[] = {
      {"/AVRPART/ADMIN/PART_NAME/text()", "ATmega8"},
      {"/AVRPART/ADMIN/SPEED/text()", "16MHz"},       // first text node among all matches
      {"/AVRPART/MEMORY/EEPROM/text()", "512"},       // text after a comment
      {"/AVRPART/MEMORY/PROG_FLASH/text()", "8192"},  // text before a child element
      {"/AVRPART/MEMORY/INT_SRAM/SIZE/text()", ""},   // absent
      {"/Second/text()", "cdata text"},               // a second top-level element, CDATA
      {"/avrpart/ADMIN/PART_NAME/text()", ""},        // names compare with case
      {"/AVRPART/V2/templates/module/registers[@memspace=\"FUSE\"]/@enum", "R"},
      {"/AVRPART/ADMIN/PART_NAME/text(", ""},  // does not parse
      {"count(/AVRPART)", ""},                 // not a node set
      {"/AVRPART/V2/templates/module/enumerator[@name=\"a\"b\"]", ""},
  };
  for (const StringCase& Case : Cases) {
    SCOPED_TRACE(Case.Path);
    // The context node is AVRPART, but a leading slash starts at the document root, which is how
    // /Second is reached from here.
    EXPECT_EQ(Case.Want, SelectString(Doc.document_element(), Case.Path));
  }
}

struct CountCase {
  std::string Path;
  size_t Count;
  // Empty when nothing matches, since a null pugixml node has the name "".
  std::string FirstName;
};

TEST(SelectNodes, CountsAndFirstMatch) {
  pugi::xml_document Doc;
  ASSERT_TRUE(LoadXMLString(Part, Doc));
  const CountCase Cases[] = {
      {"/*", 2, "AVRPART"},
      {"/AVRPART/ADMIN/SIGNATURE/*", 2, "ADDR000"},
      {"/AVRPART/ICE_SETTINGS/STK500", 1, "STK500"},
      {"/AVRPART/V2/templates/module[@class=\"NVM\"]/registers[@memspace=\"FUSE\"]", 1, "registers"},
      {"/AVRPART/V2/templates/module[@class=\"NVM\"]/registers[@memspace=\"LOCKBIT\"]", 0, ""},
      {"/AVRPART/V2/templates/module/enumerator[@name=\"B\"]", 1, "enumerator"},
      {"/AVRPART/V2/templates/module/enumerator[@name=\"\"]", 0, ""},
      {"/AVRPART/[", 0, ""},
  };
  for (const CountCase& Case : Cases) {
    SCOPED_TRACE(Case.Path);
    const pugi::xpath_node_set Nodes = SelectNodes(Doc.document_element(), Case.Path);
    EXPECT_EQ(Case.Count, Nodes.size());
    EXPECT_STREQ(Case.FirstName.c_str(), SelectFirstNode(Doc.document_element(), Case.Path).name());
  }
}

// A lone comment loads successfully but leaves document_element() null, so both queries start from
// a null node and must come back empty.
TEST(SelectNodes, NoElementNoMatch) {
  pugi::xml_document Doc;
  ASSERT_TRUE(LoadXMLString("<!-- only a comment -->", Doc));
  EXPECT_TRUE(SelectNodes(Doc.document_element(), "/*").empty());
  EXPECT_EQ("", SelectString(Doc.document_element(), "/AVRPART/ADMIN/PART_NAME/text()"));
}

// A copied subtree queried on its own: the absolute path starts at the element
// that holds the copy, and the source document is not searched.
TEST(SelectNodes, EnumAttributesOfADetachedCopy) {
  pugi::xml_document Doc;
  ASSERT_TRUE(LoadXMLString(Part, Doc));
  const pugi::xml_node Template =
      SelectFirstNode(Doc.document_element(), "/AVRPART/V2/templates/module/registers[@memspace=\"FUSE\"]");
  pugi::xml_document Holder;
  const pugi::xml_node Copy = Holder.append_child("Fuses").append_copy(Template);
  const pugi::xpath_node_set Enums = SelectNodes(Copy, "//@enum");
  // Fuses has no enum of its own, so the count is 3: R on registers, then B and A on its f
  // children, in document order.
  ASSERT_EQ(3u, Enums.size());
  EXPECT_STREQ("R", Enums[0].attribute().value());
  EXPECT_STREQ("B", Enums[1].attribute().value());
  EXPECT_STREQ("A", Enums[2].attribute().value());
}

}  // namespace
