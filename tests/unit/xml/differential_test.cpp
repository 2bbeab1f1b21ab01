// tests/unit/xml/differential_test.cpp: random documents loaded and printed by the
// XML layer give the very bytes TinyXML's LoadFile and SaveFile give.
#include "tests/unit/xml/round_trip.h"

#include "xml/load.h"
#include "xml/print.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Builds one well-formed document out of the constructs part description and
// merge files use, and the odd ones they might. How character references
// become bytes depends on the encoding, so references above 0xFF appear only
// in documents read as UTF-8, and non-ASCII bytes are valid UTF-8 there.
class DocumentGenerator {
 public:
  explicit DocumentGenerator(unsigned Seed) : Random_(Seed) {}

  std::string Make() {
    Utf8_ = Chance(2);
    Budget_ = Pick(1, 300);
    std::string Doc;
    if (Utf8_ && Chance(4)) Doc += "\xEF\xBB\xBF";
    AppendProlog(Doc);
    const int TopLevel = Chance(5) ? Pick(2, 3) : 1;
    for (int i = 0; i < TopLevel; ++i) {
      AppendElement(Doc, 0);
      AppendSpace(Doc);
      if (Chance(4)) AppendMisc(Doc);
    }
    return Doc;
  }

 private:
  int Pick(int Low, int High) { return std::uniform_int_distribution<int>(Low, High)(Random_); }
  bool Chance(int OneIn) { return Pick(1, OneIn) == 1; }

  void AppendSpace(std::string& Out) {
    static const char* const Spaces[] = {"", "", " ", "\n", "\r\n", "\t", "  \n\t ", "\r", "\n\n  "};
    Out += Spaces[Pick(0, 8)];
  }

  void AppendProlog(std::string& Out) {
    if (Chance(4)) {
      Out += "<!-- prolog -->";
      AppendSpace(Out);
    }
    if (Utf8_) {
      static const char* const Declarations[] = {
          "", "<?xml version=\"1.0\"?>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
          "<?xml version='1.0' encoding='utf-8' standalone='yes' ?>", "<?xml version=\"1.0\" encoding=\"UTF8\"?>"};
      // Without a byte-order mark only a declaration makes the file UTF-8.
      Out += Declarations[Pick(Out.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 0 : 1, 4)];
    } else {
      static const char* const Declarations[] = {"", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>",
                                                 "<?xml version=\"1.0\" encoding=\"windows-1252\" standalone=\"no\"?>"};
      Out += Declarations[Pick(0, 2)];
    }
    AppendSpace(Out);
    if (Chance(5)) Out += "<!DOCTYPE AVRPART SYSTEM \"part.dtd\">";
    AppendSpace(Out);
    if (Chance(5)) AppendMisc(Out);
  }

  // A comment or a processing instruction.
  void AppendMisc(std::string& Out) {
    if (Chance(2)) {
      static const char* const Comments[] = {"", " note ", "a -- b", "\n  multi\r\n line ", "<x> & y", "\xC3\xA9"};
      Out += "<!--" + std::string(Comments[Pick(0, Utf8_ ? 5 : 4)]) + "-->";
    } else {
      static const char* const Instructions[] = {"<?pi?>", "<?target  data with  blanks ?>", "<?php a<b ?>"};
      Out += Instructions[Pick(0, 2)];
    }
    --Budget_;
  }

  std::string Name() {
    static const char* const Names[] = {"AVRPART", "a",  "_x",        "b-c",   "d.e",
                                        "f:g",     "h1", "SIGNATURE", "Reg_2", "n\xC3\xA4me"};
    return Names[Pick(0, 9)];
  }

  // One character, raw or as a reference; Quote is escaped when given.
  void AppendCharacter(std::string& Out, char Quote) {
    switch (Pick(0, 14)) {
      case 0:
        Out += "&amp;";
        break;
      case 1:
        Out += "&lt;";
        break;
      case 2:
        Out += "&gt;";
        break;
      case 3:
        Out += Quote == '"' ? "&quot;" : Chance(2) ? "\"" : "&quot;";
        break;
      case 4:
        Out += Quote == '\'' ? "&apos;" : Chance(2) ? "'" : "&apos;";
        break;
      case 5:
        AppendReference(Out);
        break;
      case 6:
        AppendHighByte(Out);
        break;
      case 7:
        Out += '>';
        break;
      case 8:
        Out += "$1E";
        break;
      default:
        Out += static_cast<char>(Pick(0, 1) ? Pick('a', 'z') : Pick('0', '9'));
    }
  }

  void AppendReference(std::string& Out) {
    static const unsigned long Small[] = {9, 10, 13, 32, 65, 0x26, 0x3C, 0xA0, 0xE9, 0xFF};
    unsigned long Code = Small[Pick(0, 9)];
    if (Utf8_ && Chance(2)) {
      static const unsigned long Large[] = {0x100, 0x7FF, 0x800, 0x20AC, 0xFFFD, 0x10000, 0x10FFFF};
      Code = Large[Pick(0, 6)];
    }
    char Text[16];
    std::snprintf(Text, sizeof Text, Chance(2) ? "&#x%lX;" : "&#%lu;", Code);
    Out += Text;
  }

  void AppendHighByte(std::string& Out) {
    if (!Utf8_) {
      Out += static_cast<char>(Pick(0x80, 0xFF));
      return;
    }
    static const char* const Characters[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xC2\xA0"};
    Out += Characters[Pick(0, 3)];
  }

  void AppendValue(std::string& Out, char Quote, int Length) {
    for (int i = 0; i < Length; ++i) {
      if (Chance(6)) {
        AppendSpace(Out);
      } else {
        AppendCharacter(Out, Quote);
      }
    }
  }

  void AppendAttributes(std::string& Out) {
    static const char* const Names[] = {"name", "enum", "memspace", "class", "x:y", "_k", "val-1"};
    const int Count = Chance(3) ? Pick(1, 4) : 0;
    const int First = Pick(0, 6);
    for (int i = 0; i < Count; ++i) {
      Out += Chance(4) ? "\n  " : " ";
      // In UTF-8 a byte-order mark, U+FFFE and U+FFFF count as white space.
      if (Utf8_ && Chance(6)) Out += Chance(2) ? "\xEF\xBB\xBF" : "\xEF\xBF\xBF";
      // Now and then a repeated name, which both must reject.
      Out += Names[Chance(40) ? First : (First + i) % 7];
      Out += Chance(5) ? " = " : "=";
      const char Quote = Chance(2) ? '"' : '\'';
      Out += Quote;
      AppendValue(Out, Quote, Pick(0, 8));
      Out += Quote;
    }
  }

  void AppendText(std::string& Out) {
    AppendSpace(Out);
    AppendValue(Out, 0, Pick(1, 12));
    AppendSpace(Out);
    --Budget_;
  }

  void AppendElement(std::string& Out, int Depth) {
    const std::string Tag = Name();
    Out += "<" + Tag;
    AppendAttributes(Out);
    --Budget_;
    if (Chance(4)) {
      Out += Chance(2) ? "/>" : " />";
      return;
    }
    Out += ">";
    const int Children = Budget_ > 0 && Depth < 12 ? Pick(0, 6) : Pick(0, 1);
    for (int i = 0; i < Children; ++i) AppendContent(Out, Depth);
    Out += "</" + Tag + (Chance(6) ? " >" : ">");
  }

  void AppendContent(std::string& Out, int Depth) {
    switch (Pick(0, 9)) {
      case 0:
      case 1:
      case 2:
        AppendText(Out);
        break;
      case 3:
        AppendMisc(Out);
        break;
      case 4: {
        static const char* const Sections[] = {"", " ", "x & <y>", "a]b]]c", "\n line \r\n"};
        Out += "<![CDATA[" + std::string(Sections[Pick(0, 4)]) + "]]>";
        --Budget_;
        break;
      }
      default:
        AppendSpace(Out);
        if (Budget_ > 0) AppendElement(Out, Depth + 1);
        AppendSpace(Out);
    }
  }

  std::mt19937 Random_;
  bool Utf8_ = false;
  int Budget_ = 0;
};

TEST(LoadXMLString, RandomDocumentsMatchTinyXml) {
  constexpr unsigned Documents = 4000;
  DocumentGenerator Generator(20261217);
  unsigned Loaded = 0;
  for (unsigned i = 0; i < Documents; ++i) {
    const std::string Doc = Generator.Make();
    std::string Want, Got;
    const bool WantLoaded = TinyXmlRoundTrip(Doc, Want);
    const bool GotLoaded = LayerRoundTrip(Doc, Got);
    ASSERT_EQ(WantLoaded, GotLoaded) << "document " << i << ":\n" << Doc;
    ASSERT_EQ(Want, Got) << "document " << i << ":\n" << Doc;
    Loaded += GotLoaded;
  }
  // Repeated attribute names make a few documents fail on both sides.
  EXPECT_GT(Loaded, Documents * 3 / 4);
}

// A document broken in one of the ways a hand edit breaks one: a byte of
// markup put in, a long plain run put in, or the end cut off.
void Break(std::string& Doc, std::mt19937& Random) {
  if (Doc.empty()) return;
  const size_t At = Random() % Doc.size();
  switch (Random() % 4) {
    case 0:
      Doc.insert(At, 1, "<>&/='\"; "[Random() % 8]);
      break;
    case 1:
      Doc[At] = "<>&/='\"; "[Random() % 8];
      break;
    case 2:
      Doc.insert(At, std::string(Random() % 80, "ab "[Random() % 3]));
      break;
    default:
      Doc.resize(At);
  }
}

std::string Describe(const LoadResult& Result) {
  return std::to_string(Result.Loaded) + " " + std::to_string(Result.Line) + ":" + std::to_string(Result.Column) + " " +
         Result.Reason;
}

// Whatever the way of scanning, and whether the whole document or a part is
// built, a document loads or fails alike, for the same reason at the same
// place, and the same part is built. Half the documents are broken, so that
// each fault is met inside parts that are built and parts that are not.
TEST(LoadXMLString, ScanPathsAndPartialLoadsAgree) {
  const std::vector<KeepRule> KeepNothing{{"none"}};
  const std::vector<KeepRule> KeepSome{{"AVRPART", {{"a"}, {"SIGNATURE"}}}, {"a"}};
  DocumentGenerator Generator(1712);
  std::mt19937 Random(2026);
  for (unsigned i = 0; i < 3000; ++i) {
    std::string Doc = Generator.Make();
    if (i % 2) Break(Doc, Random);
    for (const std::vector<KeepRule>* Keep :
         {static_cast<const std::vector<KeepRule>*>(nullptr), &KeepNothing, &KeepSome}) {
      pugi::xml_document Reference;
      const LoadResult Want = LoadXMLString(Doc, Reference, nullptr, nullptr, ScanPath::Portable);
      pugi::xml_document Portable;
      ASSERT_EQ(Describe(Want), Describe(LoadXMLString(Doc, Portable, Keep, nullptr, ScanPath::Portable)));
      for (ScanPath Path : SupportedScanPaths()) {
        pugi::xml_document Got;
        const LoadResult Result = LoadXMLString(Doc, Got, Keep, nullptr, Path);
        ASSERT_EQ(Describe(Want), Describe(Result)) << ScanPathName(Path) << ", document " << i << ":\n" << Doc;
        ASSERT_EQ(PrintXMLDocument(Portable), PrintXMLDocument(Got)) << ScanPathName(Path) << ", document " << i;
      }
    }
  }
}

// Markup at every offset from where the checker of content that is not
// built begins, so that each stop, name, value and tag end falls on and across
// the edges of the 64-byte blocks it reads masks of, and the end of the buffer
// at every place in a block: passed over, the document loads or fails as it
// does built whole, for the same reason at the same place, on every path.
TEST(LoadXMLString, PassedOverMarkupAgreesAtEveryBlockOffset) {
  const std::string LongName(70, 'n');
  const std::string Snippets[] = {
      "<name>text</name>\n<empty/><x><y>a</y>b</x>",
      "<r name=\"FUSE\" offset='0x01' size=\"1\"><b n='a\"b' m=\"c'd\"/></r>",
      "<" + LongName + ">t</" + LongName + "><e " + LongName + "='v' w='" + std::string(80, 'v') + "'/>",
      "<x>a</y>",
      "<x>a &amp; b</x>",
      "<x a='1' b='2' a='3'/>",
      "<x a='<'/>",
      "<x a=1/>",
      "<x>a</x ><y/ >",
      "<x>unterminated",
      "<x a='unterminated",
      "<" + LongName,
  };
  const std::vector<KeepRule> KeepNothing{{"none"}};
  const std::vector<KeepRule> KeepTheRoot{{"AVRPART", {{"kept"}}}};
  for (const std::string& Snippet : Snippets) {
    for (size_t Offset = 0; Offset <= 140; ++Offset) {
      const std::string Doc = "<AVRPART><passed>" + std::string(Offset, ' ') + Snippet + "</passed></AVRPART>";
      pugi::xml_document Whole;
      const LoadResult Want = LoadXMLString(Doc, Whole, nullptr, nullptr, ScanPath::Portable);
      for (const std::vector<KeepRule>* Keep : {&KeepNothing, &KeepTheRoot}) {
        pugi::xml_document Portable;
        ASSERT_EQ(Describe(Want), Describe(LoadXMLString(Doc, Portable, Keep, nullptr, ScanPath::Portable))) << Doc;
        for (ScanPath Path : SupportedScanPaths()) {
          pugi::xml_document Got;
          ASSERT_EQ(Describe(Want), Describe(LoadXMLString(Doc, Got, Keep, nullptr, Path)))
              << ScanPathName(Path) << ": " << Doc;
          ASSERT_EQ(PrintXMLDocument(Portable), PrintXMLDocument(Got)) << ScanPathName(Path) << ": " << Doc;
        }
      }
    }
  }
}

// An element held printed prints as its tree would, at the depth it is held
// for, whatever its content; and a document loads or fails alike with it.
TEST(LoadXMLString, ElementsHeldPrintedPrintAsTheirTrees) {
  // Each held element at the depth it has in the document.
  const std::vector<KeepRule> HeldInPlace{
      {"AVRPART", {KeepRule::Printed("a", 1), {"SIGNATURE"}}}, KeepRule::Printed("a", 0), KeepRule::Printed("h1", 0)};
  const std::vector<KeepRule> Built{{"AVRPART", {{"a"}, {"SIGNATURE"}}}, {"a"}, {"h1"}};
  // Top-level elements held for a depth of 2, as if they were to be copied there.
  const std::vector<KeepRule> HeldDeeper{KeepRule::Printed("a", 2), KeepRule::Printed("h1", 2)};
  const std::vector<KeepRule> BuiltTopLevel{{"a"}, {"h1"}};
  DocumentGenerator Generator(1217);
  std::mt19937 Random(1217);
  for (unsigned i = 0; i < 3000; ++i) {
    std::string Doc = Generator.Make();
    if (i % 3 == 0) Break(Doc, Random);
    pugi::xml_document Want, Got, WantTopLevel, Deeper;
    const LoadResult Result = LoadXMLString(Doc, Want, &Built);
    ASSERT_EQ(Describe(Result), Describe(LoadXMLString(Doc, Got, &HeldInPlace))) << "document " << i << ":\n" << Doc;
    ASSERT_EQ(PrintXMLDocument(Want), PrintXMLDocument(Got)) << "document " << i << ":\n" << Doc;
    ASSERT_EQ(Describe(Result), Describe(LoadXMLString(Doc, WantTopLevel, &BuiltTopLevel)));
    ASSERT_EQ(Describe(Result), Describe(LoadXMLString(Doc, Deeper, &HeldDeeper))) << "document " << i;
    for (pugi::xml_node Element = Deeper.first_child(), Same = WantTopLevel.first_child(); Element;
         Element = Element.next_sibling(), Same = Same.next_sibling()) {
      std::string WantText, GotText;
      PrintXML(Same, 2, WantText);
      PrintXML(Element, 2, GotText);
      ASSERT_EQ(WantText, GotText) << "document " << i << ":\n" << Doc;
    }
  }
}

void RemoveAttributes(pugi::xml_node Node) {
  while (Node.first_attribute()) Node.remove_attribute(Node.first_attribute());
  for (pugi::xml_node Child = Node.first_child(); Child; Child = Child.next_sibling()) RemoveAttributes(Child);
}

// Attributes left out below an element are still checked: the document loads
// or fails alike, and the tree is the full one without them.
TEST(LoadXMLString, AttributesLeftOutAreOnlyChecked) {
  const std::vector<KeepRule> Built{{"AVRPART", {{"a"}, {"SIGNATURE"}}}, {"h1"}};
  const std::vector<KeepRule> WithoutAttributes{{"AVRPART", {KeepRule::WithoutAttributes("a"), {"SIGNATURE"}}},
                                                KeepRule::WithoutAttributes("h1")};
  DocumentGenerator Generator(1218);
  std::mt19937 Random(1218);
  for (unsigned i = 0; i < 2000; ++i) {
    std::string Doc = Generator.Make();
    if (i % 3 == 0) Break(Doc, Random);
    pugi::xml_document Want, Got;
    const LoadResult Result = LoadXMLString(Doc, Want, &Built);
    ASSERT_EQ(Describe(Result), Describe(LoadXMLString(Doc, Got, &WithoutAttributes))) << "document " << i << ":\n"
                                                                                       << Doc;
    for (pugi::xml_node Top = Want.first_child(); Top; Top = Top.next_sibling()) {
      if (std::string(Top.name()) == "h1") RemoveAttributes(Top);
      for (pugi::xml_node Child = Top.child("a"); Top.name() == std::string("AVRPART") && Child;
           Child = Child.next_sibling("a")) {
        RemoveAttributes(Child);
      }
    }
    ASSERT_EQ(PrintXMLDocument(Want), PrintXMLDocument(Got)) << "document " << i << ":\n" << Doc;
  }
}

}  // namespace
