// tests/unit/diff/compare_test.cpp: what counts as a change, on the smallest documents that show each rule.
#include "diff/compare.h"
#include "diff/report.h"

#include <gtest/gtest.h>

namespace {

// Runs pairs of tiny aggregates through the whole path from comparison to text report. Aggregate
// wraps two strings in top-level Configuration and Devices elements, loads them and keeps a handle
// to each; the handles stay good when the value is returned, as the document itself sits on the
// heap. CompareAggregates then lists the changes, SortChanges puts them in report order and
// FormatText prints them. The tests check that text, so wording, order and indentation count as
// much as the changes found.
AggregateDocument Aggregate(const std::string& Configuration, const std::string& Devices) {
  AggregateDocument Document;
  Document.Doc = std::make_unique<pugi::xml_document>();
  const std::string Text = "<Configuration>" + Configuration + "</Configuration><Devices>" + Devices + "</Devices>";
  // A check that does not stop the function, since the fatal ASSERT macros cannot be used where a
  // value is returned; malformed test input is reported along with its text.
  EXPECT_TRUE(LoadXMLString(Text, *Document.Doc, nullptr, &Document.Places)) << Text;
  Document.ConfigurationElement = Document.Doc->child("Configuration");
  Document.DevicesElement = Document.Doc->child("Devices");
  return Document;
}

// The device strings are what goes inside Devices, and an empty Want means that the two sides
// count as equal.
struct CompareCase {
  const char* Rule;
  std::string OldDevices;
  std::string NewDevices;
  std::string Want;  // the text report
};

TEST(CompareAggregates, MatchesSiblingsAndComparesWhatToolsRead) {
  // In the case with three reg elements, B moves from last to first and keeps its m, so only A is
  // reported, 1 -> 4; the reg without a name pairs with the other nameless one.
  const CompareCase Cases[] = {
      {"attribute order, comments, CDATA and the time stamp are no change",
       "<D DateTimeOfAggregation='1'><a x='1' y='2'/><!--c--><t>v</t></D>",
       "<D DateTimeOfAggregation='2'><a y='2' x='1'/><t><![CDATA[v]]></t></D>", ""},
      {"another attribute of a device is compared", "<D DateTimeOfAggregation='1' x='1'/>", "<D x='2'/>",
       "~ D\n    @x: 1 -> 2\n"},
      {"siblings told apart by their name attribute, whatever their order",
       "<D><reg name='A' m='1'/><reg m='2'/><reg name='B' m='3'/></D>",
       "<D><reg name='B' m='3'/><reg m='2'/><reg name='A' m='4'/></D>", "~ D\n    reg[@name='A']/@m: 1 -> 4\n"},
      {"a label with an apostrophe is quoted with double quotation marks", "<D><f name=\"it's\" v='1'/></D>",
       "<D><f name=\"it's\" v='2'/></D>", "~ D\n    f[@name=\"it's\"]/@v: 1 -> 2\n"},
      {"siblings alike by occurrence, numbered when one side has several", "<D><T>1</T></D>", "<D><T>1</T><T>5</T></D>",
       "~ D\n    + T[2]: 5\n"},
      {"texts around a child element, joined", "<D><a>x<b/>y</a></D>", "<D><a>x<b/>z</a></D>",
       "~ D\n    a: x y -> x z\n"},
      {"a text split only by comments is one text: no change where it reads alike", "<D><K>value<!--c-->6982</K></D>",
       "<D><K>value6982</K></D>", ""},
      {"and never printed alike where it differs", "<D><K>value 6982</K></D>", "<D><K>value<!--c-->6982</K></D>",
       "~ D\n    K: value 6982 -> value6982\n"},
      {"a text that gives way to an element", "<D><a>1</a></D>", "<D><a><b/></a></D>",
       "~ D\n    a: 1 -> \n    + a/b\n"},
      {"an element added whole is one change, with its text only when it holds nothing else", "<D/>",
       "<D><S><T>1</T></S><K>v</K><E/></D>", "~ D\n    + E\n    + K: v\n    + S\n"},
      {"attributes added and removed show their values", "<D><a x='1'/></D>", "<D><a y='2'/></D>",
       "~ D\n    - a/@x: 1\n    + a/@y: 2\n"},
  };
  for (const CompareCase& Case : Cases) {
    SCOPED_TRACE(Case.Rule);
    const AggregateDocument Old = Aggregate("", Case.OldDevices);
    const AggregateDocument New = Aggregate("", Case.NewDevices);
    std::vector<Change> Changes = CompareAggregates(Old, New);
    // The expected texts rely on sorting: the elements added as S, K, E are reported as E, K, S.
    SortChanges(Changes);
    // Comparing the full text makes a surplus change fail just as a missing one does.
    EXPECT_EQ(Case.Want, FormatText(Changes));
  }
}

TEST(CompareAggregates, ConfigurationLastUnderItsHeading) {
  const AggregateDocument Old = Aggregate("<S><P>1</P></S>", "<Z><a>1</a></Z>");
  // A follows Z here but comes first in the report, while Configuration, first in the document,
  // comes last.
  const AggregateDocument New = Aggregate("<S><P>2</P></S>", "<Z><a>2</a></Z><A/>");
  std::vector<Change> Changes = CompareAggregates(Old, New);
  SortChanges(Changes);
  EXPECT_EQ("+ A\n~ Z\n    a: 1 -> 2\nConfiguration\n    S/P: 1 -> 2\n", FormatText(Changes));
  // The change at S/P adds to ConfigurationChanges alone; DevicesChanged stays at 1, for Z.
  const ChangeCounts Counts = CountChanges(Changes);
  EXPECT_EQ(1u, Counts.DevicesAdded);
  EXPECT_EQ(0u, Counts.DevicesRemoved);
  EXPECT_EQ(1u, Counts.DevicesChanged);
  EXPECT_EQ(1u, Counts.ConfigurationChanges);
}

}  // namespace
