// tests/unit/extract/merge_test.cpp: configuration sections, looked up by name through an index.
#include "extract/merge.h"

#include "tests/unit/log_capture.h"
#include "xml/load.h"
#include "xml/print.h"
#include "xml/xpath.h"

#include <gtest/gtest.h>

namespace {

// The shortcut must never call a name plain that the XPath parser refuses.
TEST(IsPlainName, PlainNamesParseAsXPath) {
  for (const char* Name : {"Settings", "a",
                           "_x",       "a-b",
                           "a.b",      "a1",
                           "and",      "or",
                           "div",      "mod",
                           "node",     "text",
                           "comment",  "processing-instruction",
                           "child",    "ancestor",
                           "self",     "last",
                           "position", "\xC3\xA9t\xC3\xA9",
                           "x\xFF",    "A-.-_9"}) {
    EXPECT_TRUE(IsPlainName(Name)) << Name;
    EXPECT_TRUE(IsValidXPath(std::string("/") + Name)) << Name;
  }
  for (const char* Name : {"", "1a", "-a", ".a", "a:b", "a\x7F", "a b", "a/b"}) EXPECT_FALSE(IsPlainName(Name)) << Name;
}

// Merge keys found through the index are what "/Devices/<name>/*" selects,
// whatever the name: several Devices elements, repeated and empty entries,
// names XPath reads otherwise.
TEST(MergeKeyIndex, AsEachLookedUpByItsName) {
  pugi::xml_document MergeIn;
  ASSERT_TRUE(
      LoadXMLString("<Devices><A/><A><k>1</k>t<j>2</j></A><a:b><k>3</k></a:b><n\x7F><k>4</k></n\x7F></Devices>"
                    "<Other><A><k>5</k></A></Other><Devices><A><k>6</k></A><B><k>7</k></B></Devices>",
                    MergeIn));
  const MergeKeyIndex Index(MergeIn);
  for (const char* Name : {"A", "B", "a:b", "n\x7F", "C", "Other"}) {
    SCOPED_TRACE(Name);
    const std::string XPath = "/Devices/" + std::string(Name) + "/*";
    const pugi::xpath_node_set Direct = SelectNodes(MergeIn.document_element(), XPath);
    const Matches Found = Index.Find(Name, XPath);
    EXPECT_EQ(Direct.size(), Found.Count);
    EXPECT_EQ(Direct.empty() ? pugi::xml_node() : Direct.first().node(), Found.First);
  }
}

// Sections looked up through the index come out as looking each up by
// "/" + its name does, whatever the name.
TEST(MergeNonDeviceSections, AsEachLookedUpByItsName) {
  pugi::xml_document MergeFile;
  ASSERT_TRUE(
      LoadXMLString("<a:b><x>1</x></a:b><Devices/><S><y/></S><a:b:c/><n\x7F/><S>2</S><_q.r-s/>"
                    "<\xC3\xA9/><devices><Dev/></devices>",
                    MergeFile));
  pugi::xml_document Indexed, Direct;
  LogCapture Log;
  ExtractOptions Verbose;
  Verbose.Verbose = true;
  MergeNonDeviceSections(Indexed.append_child("Configuration"), MergeFile, Verbose);
  const std::string IndexedLog = Log.Text();
  pugi::xml_node Configuration = Direct.append_child("Configuration");
  for (pugi::xml_node Section : MergeFile.children()) {
    if (std::string(Section.name()) != "Devices") {
      const pugi::xpath_node_set Found = SelectNodes(MergeFile.document_element(), std::string("/") + Section.name());
      if (!Found.empty()) Configuration.append_copy(Found.first().node());
    }
  }
  EXPECT_EQ(PrintXMLDocument(Direct), PrintXMLDocument(Indexed));
  EXPECT_NE(std::string::npos, PrintXMLDocument(Indexed).find("<a:b>"));
  EXPECT_NE(std::string::npos, IndexedLog.find("There are 2 cloneable \"/S\" Nodes"));
}

// The copy of a section prints as a deep copy of it would, whatever it holds,
// and the section it came from is left empty; a second match stays as it was.
TEST(CloneSection, CopiesTheFirstMatchAndEmptiesIt) {
  pugi::xml_document DocIn, Want, Got;
  ASSERT_TRUE(
      LoadXMLString("<AVRPART><P a=\"1\" b='\"'><V>1.8</V><!-- c --><W><X y=\"2\">t<![CDATA[<d>]]></X>"
                    "<E/></W><?pi x?>tail</P><P>second</P></AVRPART>",
                    DocIn));
  Want.append_child("Device").append_copy(DocIn.document_element().child("P"));
  CloneSection(DocIn.document_element(), "/AVRPART/P", Got.append_child("Device"), ExtractOptions());
  EXPECT_EQ(PrintXMLDocument(Want), PrintXMLDocument(Got));
  EXPECT_FALSE(DocIn.document_element().first_child().first_child());
  EXPECT_STREQ("second", DocIn.document_element().last_child().child_value());
}

}  // namespace
