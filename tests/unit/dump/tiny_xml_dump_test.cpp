// tests/unit/dump/tiny_xml_dump_test.cpp: the listing's exact lines.
#include "dump/tiny_xml_dump.h"
#include "xml/load.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Captures what dump_to_stdout prints for small documents and compares it byte for byte, spaces
// and line ends included. DumpOf does the capturing for a node and a starting depth, and the
// indentation helpers are also called directly.
std::string DumpOf(const pugi::xml_node& Node, unsigned Depth) {
  testing::internal::CaptureStdout();
  dump_to_stdout(Node, Depth);
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// An element's attributes are listed one level deeper than the element. The int and d readings
// appear only for values that begin with a number: 2.5 gives int=2 and d=2.5, while x gives
// neither.
TEST(dump_to_stdout, DocumentShape) {
  pugi::xml_document Doc;
  ASSERT_TRUE(
      LoadXMLString("<?xml version=\"1.0\"?><!--demo--><list><item id=\"7\" kind=\"x\">hello</item>"
                    "<note w=\"2.5\"/></list>",
                    Doc));
  EXPECT_EQ(
      "Document\n"
      "+ Declaration\n"
      "+ Comment: [demo]\n"
      "+ Element [list]\n"
      " (No attributes)\n"
      "  + Element [item]\n"
      "    + id: value=[7] int=7 d=7.0\n"
      "    + kind: value=[x]\n"
      "    2 attributes\n"
      "    + Text: [hello]\n"
      "  + Element [note]\n"
      "    + w: value=[2.5] int=2 d=2.5\n"
      "    1 attribute\n",
      DumpOf(Doc, 0));
}

// Reading stops at the first character that does not fit: -3x gives -3, and 1e3 is 1 as an integer
// but 1000 as a double.
TEST(dump_to_stdout, ElementAtDepthZeroAndOddValues) {
  pugi::xml_document Doc;
  ASSERT_TRUE(LoadXMLString("<e a=\"\" b=\"-3x\" c=\"1e3\" d=\"&lt;\xE9\"><![CDATA[raw <x>]]><?pi?></e>", Doc));
  EXPECT_EQ(
      "Element [e]\n"
      "+ a: value=[]\n"
      "+ b: value=[-3x] int=-3 d=-3.0\n"
      "+ c: value=[1e3] int=1 d=1000.0\n"
      "+ d: value=[<\xE9]\n"
      "4 attributes\n"
      "+ Text: [raw <x>]\n"
      "+ Unknown\n",
      DumpOf(Doc.document_element(), 0));
}

// Depth n gives 2 * (n - 1) spaces and a plus sign, so depth 20 has 38 spaces and 21 gets no more.
// getIndentAlt gives 2 * n spaces, up to 40.
TEST(dump_to_stdout, IndentationStopsGrowingAtDepth20) {
  EXPECT_STREQ("", getIndent(0));
  EXPECT_STREQ("+ ", getIndent(1));
  EXPECT_STREQ("  + ", getIndent(2));
  EXPECT_EQ(std::string(38, ' ') + "+ ", getIndent(20));
  EXPECT_EQ(std::string(38, ' ') + "+ ", getIndent(21));
  EXPECT_EQ(std::string(40, ' '), getIndentAlt(25));
  EXPECT_STREQ("    ", getIndentAlt(2));

  pugi::xml_document Doc;
  ASSERT_TRUE(LoadXMLString("<a><b k=\"v\"/></a>", Doc));
  // Starting at the limit, the child element and its attribute line share the indentation of their
  // parent.
  const std::string Deep = DumpOf(Doc.document_element(), 20);
  const std::string Full = std::string(38, ' ') + "+ ";
  EXPECT_EQ(Full + "Element [a]\n (No attributes)\n" + Full + "Element [b]\n" + Full + "k: value=[v]\n" +
                std::string(40, ' ') + "1 attribute\n",
            Deep);
}

TEST(dump_to_stdout, NullPrintsNothing) {
  EXPECT_EQ("", DumpOf(pugi::xml_node(), 3));
  EXPECT_EQ(0, dump_attribs_to_stdout(pugi::xml_node(), 1));
}

}  // namespace
