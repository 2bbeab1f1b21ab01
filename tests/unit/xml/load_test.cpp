// tests/unit/xml/load_test.cpp: what loads, and the tree it gives, shown by printing it back.
#include "tests/unit/xml/round_trip.h"

#include "xml/load.h"
#include "xml/print.h"

#include "platform/file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <vector>

namespace {

// Runs small documents through the loader and checks what comes out: the printed text, the node
// kinds, or the reason and place of a failure. The first two input tables go through the
// round-trip helpers of both this layer and TinyXML, while the rejection table checks only this
// layer's diagnosis. Later tests load the same text twice, once whole and once under a list of
// keep rules, and demand the same verdict, since skipped parts must still be checked. The file
// tests write scratch files into the test directory, load them by path and remove them afterwards.
const char Utf8Decl[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
// The printer puts a space before the closing "?>", which these constants lack, so the tables
// reuse them for input only and spell out the printed declaration in the expected text.
const char Latin1Decl[] = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";

// Inputs on which the layer and TinyXML agree, loaded or not.
const char* const AgreedInputs[] = {
    "<a>\n  x  \n\t y </a>",
    "<a>1 &#32; 2</a>",
    "<a>&#32;</a>",
    "<a>&#10;x</a>",
    "<a> &lt;b&gt; &amp; &quot; &apos; </a>",
    "<a><![CDATA[ ]]></a>",
    "<a><![CDATA[x & <y>]]></a>",
    "<a>t<![CDATA[x]]>u<b/></a>",
    "<?pi  a ?><a><?pi2?></a>",
    "<!DOCTYPE a><a>&apos;\"</a>",
    "<a><:b/><:c x='1'>t</a>",
    "<a x=\"a\nb&quot;\" y='q\"' z='&lt;'/>",
    "<!--x--><?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"no\"?><a>&#233;</a>",
    "\xEF\xBB\xBF<a>\xEF\xBB\xBF x</a>",
    "<a>\r\n<b>x\ry</b>\r</a>\r\n",
    "<a x=\"1\"y=\"2\"/>",
    "<a></a ><b\n/><c/><!---->",
    "<a>x<!--c-->y<b>z</b>w</a>",
    "<?xml version='1.0'?><r>\xC3\xA9&#x10FFFF;&#233;</r>",
    "<r>\xE9&#233;</r>",
    "<?xml encoding=\"windows-1252\"?><r a=\"\xE9\">\xFF</r>",
    "<a xml:lang=\"en\" _b-c.d=\"\" \x80n=\"1\"/>",
    "<!-- only a comment -->",
    "<a>&#X41;</a>",
    "<a b=\"1\" b=\"2\"/>",
    "<a><b></a></b>",
    "<a>",
    "",
    "   \n",
    "\xEF\xBB\xBF",
};

// Agreement covers the verdict and the text, also for inputs that both sides refuse. The
// expectations are not fatal, so one disagreement does not hide the inputs after it.
TEST(LoadXMLString, AgreesWithTinyXml) {
  // Each input is a plain C string and so ends at its first NUL; inputs that contain one belong in
  // the tables that hold std::string.
  for (const char* Input : AgreedInputs) {
    SCOPED_TRACE(Input);
    std::string Want, Got;
    const bool WantLoaded = TinyXmlRoundTrip(Input, Want);
    EXPECT_EQ(WantLoaded, LayerRoundTrip(Input, Got));
    EXPECT_EQ(Want, Got);
  }
}

// Where TinyXML guesses at broken input, drops or misreads data, the layer
// keeps every byte or rejects the file. Want is "" for a rejected file.
struct Difference {
  // Input is a std::string so that a row can join a declaration to a body, or give an explicit
  // length to carry a NUL byte.
  std::string Input, Want, TinyXml;
};
// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// its type. A failing case is then shown by its input.
void PrintTo(const Difference& Case, std::ostream* Out) { *Out << Case.Input; }

// For &#8364;, code point 0x20AC, the layer gives the three UTF-8 bytes E2 82 AC, where TinyXML
// keeps just the low byte AC. In the last row the length 9 is four bytes, the NUL and four more;
// without it the literal would end at the NUL and be the well-formed "<a/>".
const Difference Differences[] = {
    // An unknown entity and a lone "&" keep their "&"; TinyXML drops it.
    {"<a>&foo; x</a>", "<a>&amp;foo; x</a>\n", "<a>foo; x</a>\n"},
    {"<a>a & b</a>", "<a>a &amp; b</a>\n", "<a>a  b</a>\n"},
    {"<a x=\"&foo;\"/>", "<a x=\"&amp;foo;\" />\n", "<a x=\"foo;\" />\n"},
    // A reference above 0xFF read byte by byte: UTF-8 bytes, not its low byte.
    {"<a>&#x100;</a>", "<a>\xC4\x80</a>\n", "<a>&#x00;</a>\n"},
    {std::string(Latin1Decl) + "<a>&#8364;</a>",
     "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\n<a>\xE2\x82\xAC</a>\n",
     "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\n<a>\xAC</a>\n"},
    // A Latin-1 byte in a UTF-8 file stays one byte; TinyXML swallows "</" and fails.
    {std::string(Utf8Decl) + "<b>caf\xE9</b>", "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<b>caf\xE9</b>\n", ""},
    // A processing instruction whose target begins with "xml" is no declaration.
    {"<?xml-stylesheet href=\"a\"?><a/>", "<?xml-stylesheet href=\"a\"?>\n<a />\n", "<?xml ?>\n<a />\n"},
    // A processing instruction ends at "?>", not at the first ">".
    {"<?p a>b?><a><?q x>y ?></a>", "<?p a>b?>\n<a>\n    <?q x>y ?>\n</a>\n", "<?p a>\n"},
    // Declaration fields are escaped when printed, so that they read back the same.
    {"<?xml version=\"1&quot;&lt;\"?><a/>", "<?xml version=\"1&quot;&lt;\" ?>\n<a />\n",
     "<?xml version=\"1\"<\" ?>\n<a />\n"},
    // Broken input TinyXML guesses at is rejected.
    {"<a x=1/>", "", "<a x=\"1\" />\n"},
    {"<a/>junk", "", "<a />\n"},
    {"<a/>junk<b/>", "", "<a />\n"},
    {"<a>1 < 2</a>", "", ""},
    {"<a/></a>", "", "<a />\n</a>\n"},
    {"<a/><!-- x", "", "<a />\n<!-- x-->\n"},
    {"<a/><!DOCTYPE x", "", "<a />\n<!DOCTYPE x>\n"},
    {"<?xml version=\"1.0\"", "", "<?xml version=\"1.0\" ?>\n"},
    {"<?xml version ?><a>x</a>", "", "<?xml ?>\n"},
    {"<!DOCTYPE a [<!ELEMENT a ANY>]><a/>", "", "<!DOCTYPE a [<!ELEMENT a ANY>\n"},
    {"<a><?xml version=\"2\"?></a>", "", "<a>\n<?xml version=\"2\" ?>\n</a>\n"},
    {"<a>&#0;</a>", "", "<a>&#x00;</a>\n"},
    {"<a>&#xD800;</a>", "", "<a>&#x00;</a>\n"},
    {"<a>&#xx41;</a>", "", "<a>A</a>\n"},
    {std::string("<a/>\0<b/>", 9), "", "<a />\n"},
};

class LoadDifferenceTest : public testing::TestWithParam<Difference> {};

// Checks both columns of a row: the layer's own result, and what TinyXML makes of the same input,
// so that the table stays a true record of the difference.
TEST_P(LoadDifferenceTest, KeepsDataOrRejects) {
  const Difference& Case = GetParam();
  std::string Got, TinyXml;
  // The verdict is derived from the text: an empty Want means the load must fail. A document that
  // loads but prints as nothing can therefore not be listed here.
  EXPECT_EQ(!Case.Want.empty(), LayerRoundTrip(Case.Input, Got));
  EXPECT_EQ(Case.Want, Got);
  // The verdict is dropped on purpose of the table: only the text is recorded for TinyXML, so an
  // empty third column says nothing more than that no text came back.
  TinyXmlRoundTrip(Case.Input, TinyXml);
  EXPECT_EQ(Case.TinyXml, TinyXml) << "the reference no longer behaves as listed";
}

// Each row becomes a test of its own, numbered by its position, so a row put in the middle shifts
// the numbers of those after it.
INSTANTIATE_TEST_SUITE_P(Load, LoadDifferenceTest, testing::ValuesIn(Differences));

// Nested(2) gives "<e><e>x</e></e>": balanced, with text in the innermost element, so that depth
// is the only thing that can make it fail.
std::string Nested(size_t Depth) {
  std::string Text;
  for (size_t i = 0; i < Depth; ++i) Text += "<e>";
  Text += "x";
  for (size_t i = 0; i < Depth; ++i) Text += "</e>";
  return Text;
}

// Tries both sides of the limit: exactly MaxXMLDepth levels load, one more does not, and neither
// does a depth far beyond it.
TEST(LoadXMLString, DepthIsBounded) {
  pugi::xml_document Doc;
  EXPECT_TRUE(LoadXMLString(Nested(500), Doc));
  EXPECT_TRUE(LoadXMLString(Nested(MaxXMLDepth), Doc));
  EXPECT_FALSE(LoadXMLString(Nested(MaxXMLDepth + 1), Doc));
  EXPECT_FALSE(LoadXMLString(Nested(200000), Doc));
  // The same document object took two good loads before, so finding it empty also shows that no
  // earlier tree survives a failed load.
  EXPECT_FALSE(Doc.first_child()) << "a failed load leaves the document empty";
}

// Walks the top level in document order: declaration, DOCTYPE, processing instruction, then the
// elements r and s. Two top-level elements are accepted.
TEST(LoadXMLString, KeepsNodeKinds) {
  pugi::xml_document Doc;
  ASSERT_TRUE(LoadXMLString(
      "<?xml version='1.0' encoding='ascii'?><!DOCTYPE r><?pi x?><r>t<![CDATA[c]]><!--k--></r><s/>", Doc));
  const pugi::xml_node Declaration = Doc.first_child();
  EXPECT_EQ(pugi::node_declaration, Declaration.type());
  EXPECT_STREQ("ascii", Declaration.attribute("encoding").value());
  // An attribute that was not given is an empty handle, which converts to false; the loader must
  // not add a default one.
  EXPECT_FALSE(Declaration.attribute("standalone"));
  // A DOCTYPE is held as a node_pi, not as pugixml's own doctype kind. Its value is everything
  // between "<" and ">", so the leading "!" or "?" is part of it; code that looks for either must
  // expect that.
  EXPECT_EQ(pugi::node_pi, Declaration.next_sibling().type());
  EXPECT_STREQ("!DOCTYPE r", Declaration.next_sibling().value());
  EXPECT_STREQ("?pi x?", Declaration.next_sibling().next_sibling().value());
  const pugi::xml_node Root = Doc.document_element();
  EXPECT_STREQ("r", Root.name());
  EXPECT_EQ(pugi::node_pcdata, Root.first_child().type());
  EXPECT_EQ(pugi::node_cdata, Root.first_child().next_sibling().type());
  EXPECT_EQ(pugi::node_comment, Root.last_child().type());
  EXPECT_STREQ("s", Root.next_sibling().name());
}

// One broken input per reason the loader gives, with the place it names.
struct Rejection {
  std::string Input;
  // Both count from 1. The empty file is the exception: it has no place to name and gives 0 and 0.
  unsigned long Line, Column;
  std::string Reason;
};
void PrintTo(const Rejection& Case, std::ostream* Out) { *Out << Case.Input; }

const Rejection Rejections[] = {
    {"<a>\n  <b>\n  </c>\n</a>", 3, 3, "end tag </c> does not match <b> (opened at line 2, column 3)"},
    {"<a>\n <b>x</b>\n", 3, 1, "the document ends inside <a> (opened at line 1, column 1)"},
    {"<a>\r\n<b>text", 2, 8, "the document ends inside <b> (opened at line 2, column 1)"},
    {"<a><b></b ", 1, 11, "the document ends inside <b> (opened at line 1, column 4)"},
    {"<a>\n<!-- x </a>", 2, 1, "unterminated comment"},
    {"<a><![CDATA[x</a>", 1, 4, "unterminated CDATA section"},
    {"<?pi x", 1, 1, "unterminated processing instruction"},
    {"<? x?><a/>", 1, 1, "processing instruction without a target name"},
    {"<!DOCTYPE a", 1, 1, "unterminated \"<!\" markup"},
    {"<!DOCTYPE a [<!ENTITY e \"x\">]><a/>", 1, 1, "a DOCTYPE with an internal subset is not supported"},
    {"<!x <y>", 1, 1, "\"<\" or \"[\" inside \"<!\" markup"},
    {"<a>\n<:b <c/></a>", 2, 1, "\"<\" or \"[\" inside \"<:\" markup"},
    {"<?xml version=\"1.0\"", 1, 1, "unterminated XML declaration"},
    {"<a><?xml version=\"1.0\"?></a>", 1, 4, "an XML declaration inside an element"},
    {"<a x=1/>", 1, 6, "attribute value without quotes"},
    {"<a x/>", 1, 5, "expected \"=\" after the attribute name \"x\""},
    {"<a 1=\"x\"/>", 1, 4, "expected an attribute name, \">\" or \"/>\""},
    {"<a x=\"1", 1, 6, "unterminated attribute value"},
    {"<a\n x='1' y='2'\n x='3'/>", 3, 2, "attribute \"x\" given twice"},
    {"<a b='1' ", 1, 1, "unterminated start tag <a>"},
    {"<a /x>", 1, 4, "expected \">\" after \"/\""},
    {"<a>&#xZZ;</a>", 1, 4, "malformed character reference \"&#xZZ;\""},
    {"<a x='&#0;'/>", 1, 7, "malformed character reference \"&#0;\""},
    {"<a>&#xD800;</a>", 1, 4, "malformed character reference \"&#xD800;\""},
    {"<a>&#\n</a>", 1, 4, "malformed character reference \"&#\\n\""},  // quoted input stays on one line
    {"<a/>\ntext", 2, 1, "text outside any element"},
    {"<a/></a>", 1, 5, "end tag outside any element"},
    {"<a>1 < 2</a>", 1, 6, "\"<\" not followed by a name or markup"},
    {"<a></ >", 1, 4, "end tag without a name"},
    {"<a></a x>", 1, 8, "expected \">\" to close the end tag </a>"},
    {std::string("<a>\n x\0</a>", 11), 2, 3, "a NUL byte"},
    {std::string("<a>\r\n x\r\0</a>", 13), 3, 1, "a NUL byte"},
    {std::string("<a>\0\r\n</a>", 10), 1, 4, "a NUL byte"},
    {"  \n ", 2, 2, "the file holds only white space"},
    {"", 0, 0, "the file is empty"},
};

class LoadRejectionTest : public testing::TestWithParam<Rejection> {};

// Compares the reason word for word, so a changed message in the loader needs its row changed too.
TEST_P(LoadRejectionTest, SaysWhyAndWhere) {
  const Rejection& Case = GetParam();
  pugi::xml_document Doc;
  const LoadResult Result = LoadXMLString(Case.Input, Doc);
  EXPECT_FALSE(Result);
  EXPECT_EQ(Case.Reason, Result.Reason);
  EXPECT_EQ(Case.Line, Result.Line);
  EXPECT_EQ(Case.Column, Result.Column);
  // Every row must also count as a fault of the file, the empty and the blank input included.
  EXPECT_TRUE(Result.IsFileFault());
}

INSTANTIATE_TEST_SUITE_P(Load, LoadRejectionTest, testing::ValuesIn(Rejections));

// Elements with many attributes, one per line: a name given again is found
// wherever the two stand, below and above the counts where the search for
// repeats changes its way; distinct names all load, built or not.
TEST(LoadXMLString, FindsARepeatedNameAmongManyAttributes) {
  // Count attributes a0 ... a(Count - 1), then a(Again) once more.
  const struct {
    // The pairs vary the distance between the two: next to each other in {15, 14}, some way apart
    // in {40, 32}, and first against last in {1000, 0}.
    int Count, Again;
  } Cases[] = {{15, 14}, {16, 15}, {17, 5}, {40, 32}, {200, 150}, {1000, 0}, {1000, 999}};
  // No element here has this name, so under this rule the attributes are checked without being
  // built.
  const std::vector<KeepRule> KeepNothing{{"none"}};
  for (const auto& Case : Cases) {
    std::string Element = "<e";
    for (int i = 0; i < Case.Count; ++i) Element += "\n a" + std::to_string(i) + "='v'";
    // One attribute more than Count, with the next unused number: for a count of 15 the names run
    // from a0 to a15, as many attributes as in the repeated case.
    const std::string Distinct = Element + "\n a" + std::to_string(Case.Count) + "='v'/>";
    // The repeat comes after every attribute, on line Count + 2.
    const std::string Repeated = Element + "\n a" + std::to_string(Case.Again) + "='w'/>";
    // The cast gives both entries one type; a bare nullptr beside a pointer would leave the list's
    // element type undeducible.
    for (const std::vector<KeepRule>* Keep : {static_cast<const std::vector<KeepRule>*>(nullptr), &KeepNothing}) {
      pugi::xml_document Doc;
      EXPECT_TRUE(LoadXMLString(Distinct, Doc, Keep)) << Case.Count;
      const LoadResult Result = LoadXMLString(Repeated, Doc, Keep);
      EXPECT_EQ("attribute \"a" + std::to_string(Case.Again) + "\" given twice", Result.Reason) << Case.Count;
      EXPECT_EQ(static_cast<unsigned long>(Case.Count) + 2, Result.Line) << Case.Count;
      EXPECT_EQ(2u, Result.Column) << Case.Count;
    }
  }
}

// The limit holds where elements are built and where they are only checked,
// for start tags and empty-element tags alike.
TEST(LoadXMLString, DepthLimitIsAReason) {
  // One tag per line makes the line number equal the depth: the first MaxXMLDepth tags fill as
  // many lines, and the innermost one stands on the next.
  const std::vector<KeepRule> KeepNothing{{"none"}};
  for (const char* Innermost : {"<e>\n", "<e/>\n", "<e a='1'/>\n"}) {
    std::string Deep;
    for (unsigned i = 0; i < MaxXMLDepth; ++i) Deep += "<e>\n";
    // Nothing is closed, so the text is also an unfinished document. The depth must be the reason
    // given, which holds only if the limit is applied when the tag is met, not at the end.
    Deep += Innermost;
    for (const std::vector<KeepRule>* Keep : {static_cast<const std::vector<KeepRule>*>(nullptr), &KeepNothing}) {
      pugi::xml_document Doc;
      const LoadResult Result = LoadXMLString(Deep, Doc, Keep);
      // The number is spelled out in the message, so a change of MaxXMLDepth must be made here as
      // well.
      EXPECT_EQ("elements nested deeper than 1000 levels", Result.Reason) << Innermost;
      EXPECT_EQ(MaxXMLDepth + 1, Result.Line) << Innermost;
      EXPECT_EQ(1u, Result.Column) << Innermost;
    }
  }
}

// The reasons come from different stages: an empty file gives the same words as an empty string, a
// missing one the system's error text, and a directory is refused for its kind.
TEST(LoadXMLFile, FailsOnWhatIsNoReadableFile) {
  pugi::xml_document Doc;
  const std::string Dir = testing::TempDir();
  const std::string Empty = Dir + "/load_test_empty.xml";
  std::ofstream(Empty).close();
  EXPECT_EQ("the file is empty", LoadXMLFile(Empty, Doc).Reason);
  EXPECT_EQ("No such file or directory", LoadXMLFile(Dir + "/load_test_missing.xml", Doc).Reason);
  EXPECT_EQ("not a regular file", LoadXMLFile(Dir, Doc).Reason) << "a directory";
  const std::string Good = Dir + "/load_test_good.xml";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is loaded.
  std::ofstream(Good) << "<a>\xE9</a>";
  ASSERT_TRUE(LoadXMLFile(Good, Doc));
  // Without a declaration or a byte-order mark, the lone byte E9 comes through as it is.
  EXPECT_STREQ("\xE9", Doc.child("a").child_value());
  std::remove(Empty.c_str());
  std::remove(Good.c_str());
}

// A file whose first block holds a NUL byte is read no further, and fails
// exactly as the same bytes read whole do: a NUL near the start, at the
// block's last byte, and just past it (where the whole file is read).
TEST(LoadXMLFile, ANulInTheFirstBlockFailsAsTheWholeFileDoes) {
  // The load of the same bytes from a string serves as the reference for reason, line and column,
  // so stopping early must not change the diagnosis.
  const std::string Path = testing::TempDir() + "/load_test_nul.xml";
  std::string Lines;
  while (Lines.size() < 2 * platform::ScreenedBlock) Lines += "<v a='1'>text</v>\r\n";
  // Offset 3 falls inside the root's name, the next is the last byte of the first block, and the
  // third is the first byte after it. The text spans more than two blocks, so all three lie well
  // within it.
  for (size_t At : {size_t{3}, platform::ScreenedBlock - 1, platform::ScreenedBlock}) {
    SCOPED_TRACE(At);
    // Built anew for each offset, so that the text holds one NUL at a time.
    std::string Text = "<AVRPART>" + Lines + "</AVRPART>";
    Text[At] = '\0';
    std::ofstream(Path, std::ios::binary) << Text;
    pugi::xml_document FromFile, FromString;
    const LoadResult File = LoadXMLFile(Path, FromFile);
    const LoadResult Whole = LoadXMLString(Text, FromString);
    EXPECT_FALSE(File);
    EXPECT_EQ(Whole.Reason, File.Reason);
    EXPECT_EQ(Whole.Line, File.Line);
    EXPECT_EQ(Whole.Column, File.Column);
  }
  std::remove(Path.c_str());
}

// Keeps top-level R elements, and in them each "kept" element whole, and a "picked" element only
// if its "kind" is "yes" or "also".
const std::vector<KeepRule> Rules = {
    {"R", {{"kept", {}}, {"picked", {}, "kind", {"yes", "also"}}}},
};

// The marker tells a failed load from a document that loaded with nothing kept, which would print
// as empty text.
std::string LoadKept(const std::string& Text) {
  pugi::xml_document Doc;
  if (!LoadXMLString(Text, Doc, &Rules)) return "(not loaded)";
  return PrintXMLDocument(Doc);
}

TEST(LoadXMLString, KeepRulesBuildOnlyWhatTheyName) {
  // What goes is as telling as what stays: the declaration, R's own text and comment, the "kept"
  // inside "other", and the R inside S, since a rule applies at its own level only. R keeps its
  // attributes. "al&#115;o" matches because 115 is "s" and references are resolved before the
  // value is compared.
  EXPECT_EQ(
      "<R a=\"1\">\n    <kept a=\"1\">x\n        <!--c-->\n    </kept>\n    <picked kind=\"yes\" />\n"
      "    <picked kind=\"also\" />\n</R>\n<R />\n",
      LoadKept("<?xml version='1.0'?><!--top--><R a='1'>text<kept a='1'>x<!--c--></kept><other><kept/></other>"
               "<!--in R--><picked kind='yes'/><picked kind='no'/><picked/><picked kind='al&#115;o'/>"
               "</R><S><R/></S><R/>"));
}

// What is not built is still read: a document loads or fails alike with or without rules.
TEST(LoadXMLString, KeepRulesStillCheckEverything) {
  // Most faults sit in parts the rules leave out, such as "other" or S. In the row with "kind"
  // given twice, the repeat must be reported rather than the element passed over for its first
  // value.
  const char* const Broken[] = {
      "<R><other><x></other></R>",
      "<R><other a='1' a='2'/></R>",
      "<R><other>&#0;</other></R>",
      "<R><other a='&#xD800;'/></R>",
      "<R/><S><x a=1/></S>",
      "<R><other><![CDATA[x</other></R>",
      "<R><picked kind='no' kind='yes'/></R>",
      "<R>",
      "<R><other>\n  <x>text</y>\n</other></R>",
      "<R><other>\n  <x>te&#0;xt</x>\n</other></R>",
      "<R><other>\n  <x>text</x\n",
      "<R><other>\n  <x>text</xy>\n</other></R>",
      "<R><other>\n  <x a='1'>text</x>\n  <y>text</y></R>",
      "<R><other>\n  <:x/><:y <z/></other></R>",
  };
  for (const char* Text : Broken) {
    SCOPED_TRACE(Text);
    pugi::xml_document Doc, Part;
    // The load without rules sets the expected reason and place, so this test does not depend on
    // the wording of the messages.
    const LoadResult Whole = LoadXMLString(Text, Doc);
    const LoadResult Kept = LoadXMLString(Text, Part, &Rules);
    EXPECT_FALSE(Whole);
    EXPECT_FALSE(Kept);
    EXPECT_EQ(Whole.Reason, Kept.Reason);
    EXPECT_EQ(Whole.Line, Kept.Line);
    EXPECT_EQ(Whole.Column, Kept.Column);
  }
  // R is the first level, so MaxXMLDepth elements inside it make one too many. All of them are
  // closed, which leaves the depth as the only fault, here in a part that is not built.
  std::string Deep = "<R>";
  for (unsigned i = 0; i < MaxXMLDepth; ++i) Deep += "<other>";
  for (unsigned i = 0; i < MaxXMLDepth; ++i) Deep += "</other>";
  EXPECT_EQ("(not loaded)", LoadKept(Deep + "</R>"));
}

// A place is that of the element's "<". The null argument means no keep rules, so the whole tree
// is built and each element can be looked up.
TEST(LoadXMLString, RecordsWhereElementsBegan) {
  pugi::xml_document Doc;
  ElementPlaces Places;
  ASSERT_TRUE(LoadXMLString("<a>\n  <b/>\r\n<!-- x\n --><c x='1'>\xC3\xA9<d/></c></a>", Doc, nullptr, &Places));
  const pugi::xml_node A = Doc.child("a");
  const std::pair<const char*, ElementPlaces::Place> Want[] = {
      {"a", {1, 1}}, {"b", {2, 3}}, {"c", {4, 5}}, {"d", {4, 16}}};
  for (const auto& [Name, Place] : Want) {
    SCOPED_TRACE(Name);
    // find_node searches below the node it is called on and does not test that node itself, so the
    // root is picked out by hand.
    const pugi::xml_node Element =
        std::string(Name) == "a" ? A : A.find_node([&](pugi::xml_node N) { return std::string(N.name()) == Name; });
    EXPECT_EQ(Place.Line, Places.Of(Element).Line);
    EXPECT_EQ(Place.Column, Places.Of(Element).Column);
  }
}

}  // namespace
