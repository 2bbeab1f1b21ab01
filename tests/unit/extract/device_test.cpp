// tests/unit/extract/device_test.cpp: aliases, device names and signatures.
#include "extract/device.h"

#include "extract/key_lookup.h"
#include "tests/unit/fixtures.h"
#include "tests/unit/log_capture.h"
#include "xml/load.h"
#include "xml/print.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Tests the pieces a device element is made from, then the element as a whole. The early tests
// feed tables of small inputs to the functions for aliases, names, hexadecimal numbers and
// signatures. The later ones concern the keep rules, which limit what is loaded from a part
// description: first that each path the record reads survives them, then, through RecordOf, that
// every fixture file gives the same XML and log with the rules as without.
TEST(DeviceAlias, FamilyPrefixesShortened) {
  // Each occurrence of the matched prefix is shortened, so ATmegaATMEGA1 gives mm1, but a second
  // family's prefix stays, as in tatmega. Only ASCII letters are lowered: the two bytes of the
  // accented capital come back unchanged.
  const std::pair<std::string, std::string> Cases[] = {
      {"AT90CAN128", "c128"},
      {"ATmega8", "m8"},
      {"AT90PWM3B", "p3b"},
      {"AT86RF401", "r401"},
      {"ATtiny13", "t13"},
      {"AT90USB1287", "u1287"},
      {"ATxmega128A1", "x128a1"},
      {"AT90S8515", "at90s8515"},
      {"ATmegaATMEGA1", "mm1"},
      {"ATtinyatmega", "tatmega"},
      {"\xC3\x89Tmega", "\xC3\x89tmega"},
      {"", ""},
  };
  for (const auto& [Name, Want] : Cases) EXPECT_EQ(Want, DeviceAlias(Name)) << Name;
}

TEST(IsValidDeviceName, XmlNamesOnly) {
  // Bytes above 0x7F pass even where they are not UTF-8, like the lone E9 that ends the last name.
  for (const char* Name : {"ATmega8", "_x", "a.b-c_d:e9", "\xC3\xA9t\xE9"})
    EXPECT_TRUE(IsValidDeviceName(Name)) << Name;
  // A digit, hyphen, dot or colon is refused only as the first character; the names above hold all
  // four further in.
  for (const char* Name : {"", "8bit", "-a", ".a", ":a", "a b", "a<b", "a&b", "a\"b", "a/b"}) {
    EXPECT_FALSE(IsValidDeviceName(Name)) << Name;
  }
}

TEST(ReadHex32, CLibraryNumberSyntaxIn32Bits) {
  // The limit is on the value, not on the number of digits: 00000000FF has ten and is read, while
  // 100000000 has nine but needs 33 bits. A minus sign wraps around, so -1 gives FFFFFFFF. White
  // space may lead but not trail.
  const struct {
    const char* Text;
    bool Ok;
    uint32_t Value;
  } Cases[] = {
      {"1E", true, 0x1E},
      {"0x1E", true, 0x1E},
      {"0X1e", true, 0x1E},
      {"  \t1E", true, 0x1E},
      {"+1E", true, 0x1E},
      {"-1", true, 0xFFFFFFFF},
      {"FFFFFFFF", true, 0xFFFFFFFF},
      {"100000000", false, 0},
      {"00000000FF", true, 0xFF},
      {"", false, 0},
      {"0x", false, 0},
      {"XY", false, 0},
      {"1E ", false, 0},
      {"0x0x1E", false, 0},
      {"-", false, 0},
  };
  for (const auto& Case : Cases) {
    uint32_t Value = 0;
    EXPECT_EQ(Case.Ok, ReadHex32(Case.Text, Value)) << Case.Text;
    // After a refusal the content of Value is left open, so it is compared only on success.
    if (Case.Ok) {
      EXPECT_EQ(Case.Value, Value) << Case.Text;
    }
  }
}

// Children may hold no SIGNATURE or several, which lets the cases show which one is used.
std::string SignatureOf(const std::string& Children) {
  pugi::xml_document DocIn;
  EXPECT_TRUE(LoadXMLString("<AVRPART><ADMIN>" + Children + "</ADMIN></AVRPART>", DocIn));
  ExtractOptions Options;
  Options.Verbose = true;
  return ComposeSignature(DocIn, Options);
}

TEST(ComposeSignature, BytesShiftedIn32Bits) {
  // Each readable value moves the earlier ones up by 8 bits: 1E, 95, 02 give 1E9502. An unreadable
  // one is skipped without a shift, hence 1E02. With five bytes the first falls off the top,
  // leaving 02030405, printed without its leading zero. $195 is wider than a byte and reaches into
  // the one before: 1E00 and 195 give 1F95.
  const std::pair<std::string, std::string> Cases[] = {
      {"<SIGNATURE><A>$1E</A><B>$95</B><C>$02</C></SIGNATURE>", "0x1E9502"},
      {"<SIGNATURE><A>$1E</A><B>$XY</B><C>$02</C></SIGNATURE>", "0x1E02"},
      {"<SIGNATURE><A>$00</A><B>$95</B><C>$02</C></SIGNATURE>", "0x9502"},
      {"<SIGNATURE><A>1E</A><B>0x95</B><C>$02</C></SIGNATURE>", "0x1E9502"},
      {"<SIGNATURE><A>$01</A><B>$02</B><C>$03</C><D>$04</D><E>$05</E></SIGNATURE>", "0x2030405"},
      {"<SIGNATURE><A>$1E</A><B>$195</B></SIGNATURE>", "0x1F95"},
      {"<SIGNATURE><A>$1E</A><B><!--c-->$95</B><C/><D>$02</D></SIGNATURE>", "0x1E02"},
      {"<SIGNATURE>text<!--c--><A>$1E</A>more<B>$02</B></SIGNATURE>", "0x1E02"},
      {"<SIGNATURE/>", "0x0"},
      {"", "0x0"},
      {"<SIGNATURE><A>$1E</A></SIGNATURE><SIGNATURE><A>$95</A></SIGNATURE>", "0x1E"},
      {"<SIGNATURE/><SIGNATURE><A>$95</A></SIGNATURE>", "0x95"},
  };
  for (const auto& [Children, Want] : Cases) EXPECT_EQ(Want, SignatureOf(Children)) << Children;
}

// A document that holds Text at Path ("/A/B/C" gives <A><B><C>Text</C></B></A>).
std::string DocumentWith(const std::string& Path, const std::string& Text) {
  std::string Open, Close;
  // Starts at 1 to pass the leading slash. For /A/B the names are cut at 1 to 2 and 3 to 4; the
  // last has no slash after it, so min turns npos into the path's size, and Start becomes 5, which
  // ends the loop.
  for (size_t Start = 1; Start < Path.size();) {
    const size_t End = std::min(Path.find('/', Start), Path.size());
    const std::string Name = Path.substr(Start, End - Start);
    Open += "<" + Name + ">";
    // Closing tags are put in front of the earlier ones, so that the innermost element closes
    // first.
    Close = "</" + Name + ">" + Close;
    Start = End + 1;
  }
  return Open + Text + Close;
}

// The rules are written apart from the paths the record reads; every such path must be built.
TEST(PartDescriptionKeepRules, BuildEveryPathTheRecordReads) {
  std::vector<std::string> Paths = {PartNamePath, "/AVRPART/ADMIN/SIGNATURE/ADDR000"};
  // Taken from the table itself, so a field added there is tested against the rules without a
  // change here.
  for (const ScalarField& Field : ScalarFields) Paths.push_back(Field.Path);
  for (const bool ForWritingOnly : {false, true}) {
    for (const std::string& Path : Paths) {
      pugi::xml_document Kept;
      ASSERT_TRUE(LoadXMLString(DocumentWith(Path, "value"), Kept, &PartDescriptionKeepRules(ForWritingOnly)));
      std::string Text;
      GetXMLKeyText(Kept, Path, Text);
      EXPECT_EQ("value", Text) << Path << ", for writing only: " << ForWritingOnly;
    }
  }
}

TEST(ScalarFieldOf, UnknownNameIsAnError) {
  // Path is a C string, so its characters are compared, not the pointers.
  EXPECT_STREQ("/AVRPART/PROGRAMMING/FlashPageSize", ScalarFieldOf("FlashPageSize").Path);
  EXPECT_THROW(ScalarFieldOf("FlashSizes"), std::invalid_argument);
}

struct DeviceRecord {
  std::string Xml, Log;
};

ExtractOptions VerboseOptions() {
  ExtractOptions Options;
  Options.Verbose = true;
  return Options;
}

// A null Keep loads the whole file, which gives the record the others are measured against.
DeviceRecord RecordOf(const std::string& Path, const std::vector<KeepRule>* Keep) {
  pugi::xml_document DocIn, DocOut, MergeIn;
  if (!LoadXMLFile(Path, DocIn, Keep)) return {"(not loaded)", ""};
  // Set up after loading, so the log holds what WriteDevice says and nothing from the loader.
  LogCapture Log;
  // The merge document is empty, so no merge keys are found for any device.
  WriteDevice(DocIn, DocOut.append_child("Devices"), MergeKeyIndex(MergeIn), Path, VerboseOptions());
  std::string Xml = PrintXMLDocument(DocOut);
  const size_t Time = Xml.find("DateTimeOfAggregation=\"");
  // 23 is the length of the text searched for, up to and including the opening quotation mark, and
  // 19 that of the time stamp after it. Without the replacement, two runs in different seconds
  // would differ.
  if (Time != std::string::npos) Xml.replace(Time + 23, 19, "TIME");
  return {Xml, Log.Text()};
}

// Loading only what WriteDevice reads gives the same device element and
// messages, also when only what it writes is held in the form it is written in.
TEST(PartDescriptionKeepRules, SameDeviceAsTheWholeFile) {
  const std::vector<std::string> Files = FixturePartFiles();
  // Guards against a search that finds few or no files, with which the loop below would pass
  // having compared almost nothing.
  ASSERT_GT(Files.size(), 20u);
  for (const std::string& Path : Files) {
    SCOPED_TRACE(Path);
    const DeviceRecord Whole = RecordOf(Path, nullptr);
    for (const bool ForWritingOnly : {false, true}) {
      const DeviceRecord Kept = RecordOf(Path, &PartDescriptionKeepRules(ForWritingOnly));
      EXPECT_EQ(Whole.Xml, Kept.Xml) << "for writing only: " << ForWritingOnly;
      EXPECT_EQ(Whole.Log, Kept.Log) << "for writing only: " << ForWritingOnly;
    }
  }
}

// Sections held printed were printed for a device at depth 1; a device
// written deeper would print them misindented, so it is refused.
TEST(WriteDevice, OnlyWhereTheSectionsPrintAtTheirDepth) {
  pugi::xml_document DocIn, DocOut, MergeIn;
  ASSERT_TRUE(LoadXMLString("<AVRPART><ADMIN><PART_NAME>ATtiny1</PART_NAME></ADMIN></AVRPART>", DocIn));
  // Devices sits one level down here, so a device in it would be at depth 2; RecordOf puts Devices
  // at the top, which gives depth 1.
  const pugi::xml_node Nested = DocOut.append_child("Outer").append_child("Devices");
  EXPECT_THROW(WriteDevice(DocIn, Nested, MergeKeyIndex(MergeIn), "x.xml", ExtractOptions()), std::logic_error);
  // The refusal must come before anything is appended, leaving the output element empty.
  EXPECT_FALSE(Nested.first_child());
}

}  // namespace
