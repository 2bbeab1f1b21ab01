// tests/unit/xml/print_test.cpp: trees built in code print as the saved aggregate document must.
#include "xml/print.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// A sink that keeps what is written, a piece at a time as it comes, and
// fails every write once Room bytes are written, with Failure.
class StringSink : public platform::ByteSink {
 public:
  explicit StringSink(size_t Room = SIZE_MAX, platform::SystemError Failure = platform::WriteFailedError())
      : Room_(Room), Failure_(Failure) {}
  bool Write(const char* Bytes, size_t Size, platform::SystemError& Error) override {
    if (Size > Room_ - Text.size()) {
      Error = Failure_;
      return false;
    }
    Text.append(Bytes, Size);
    Pieces.push_back(Size);
    return true;
  }
  std::string Text;
  std::vector<size_t> Pieces;

 private:
  size_t Room_;
  platform::SystemError Failure_;
};

TEST(PrintXML, BuiltTreeLayout) {
  pugi::xml_document Doc;
  pugi::xml_node Declaration = Doc.append_child(pugi::node_declaration);
  Declaration.append_attribute("version") = "1.0";
  Declaration.append_attribute("encoding") = "ascii";
  Declaration.append_attribute("standalone") = "yes";
  Doc.append_child(pugi::node_comment).set_value("not \"escaped\" & <kept>");
  Doc.append_child("Configuration");
  pugi::xml_node Devices = Doc.append_child("Devices");
  pugi::xml_node Device = Devices.append_child("ATmegaDemo");
  Device.append_attribute("DateTimeOfAggregation") = "2008-08-17 18:35:20";
  Device.append_child("Speed").append_child(pugi::node_pcdata);
  Device.append_child("Notes").append_child(pugi::node_pcdata).set_value("a&b<c>\"d'\x01\xE9");
  Device.append_child("Quoted").append_attribute("v") = "say \"hi\"";
  Device.append_child("Fuses").append_child("registers").append_attribute("memspace") = "FUSE";
  EXPECT_EQ(
      "<?xml version=\"1.0\" encoding=\"ascii\" standalone=\"yes\" ?>\n"
      "<!--not \"escaped\" & <kept>-->\n"
      "<Configuration />\n"
      "<Devices>\n"
      "    <ATmegaDemo DateTimeOfAggregation=\"2008-08-17 18:35:20\">\n"
      "        <Speed></Speed>\n"
      "        <Notes>a&amp;b&lt;c&gt;&quot;d&apos;&#x01;\xE9</Notes>\n"
      "        <Quoted v='say &quot;hi&quot;' />\n"
      "        <Fuses>\n"
      "            <registers memspace=\"FUSE\" />\n"
      "        </Fuses>\n"
      "    </ATmegaDemo>\n"
      "</Devices>\n",
      PrintXMLDocument(Doc));
}

TEST(PrintXML, CharacterReferenceTextIsEscaped) {
  pugi::xml_document Doc;
  Doc.append_child("a").append_child(pugi::node_pcdata).set_value("&#x41;");
  EXPECT_EQ("<a>&amp;#x41;</a>\n", PrintXMLDocument(Doc));
}

// Written in pieces, the sink gets exactly the printed text; a failed write is reported with its reason.
TEST(WriteXMLDocument, PiecesMakeTheWholeText) {
  pugi::xml_document Doc;
  pugi::xml_node Devices = Doc.append_child("Devices");
  for (int i = 0; i < 5000; ++i) {
    pugi::xml_node Device = Devices.append_child("Device");
    Device.append_attribute("n") = i;
    Device.append_child(pugi::node_pcdata).set_value("some text & more");
    // Now and then a text or comment longer than the room for a piece, written as it is.
    if (i % 1000 == 7) {
      const std::string Long(300000 + i, "ab <"[i / 1000 % 4]);
      Device.append_child("Long").append_child(pugi::node_pcdata).set_value(Long.c_str());
      Device.append_child(pugi::node_comment).set_value(Long.c_str());
    }
  }
  const std::string Want = PrintXMLDocument(Doc);
  ASSERT_GT(Want.size(), 200000u);

  StringSink Sink;
  platform::SystemError Error;
  EXPECT_TRUE(WriteXMLDocument(Doc, Sink, Error));
  EXPECT_EQ(Want, Sink.Text);
  EXPECT_FALSE(Error);
  EXPECT_GT(Sink.Pieces.size(), 10u) << "written in pieces, never held whole";

  StringSink Full(1000, platform::OutOfMemoryError());
  EXPECT_FALSE(WriteXMLDocument(Doc, Full, Error));
  EXPECT_EQ(platform::OutOfMemoryError().Code, Error.Code) << "the sink's reason";
}

// Written while its last element is filled, a child at a time, the sink gets
// what the whole document writes, pieces and long texts included; the element
// never holds more than the children added since the last Append.
TEST(DocumentWriter, WritesWhatTheWholeDocumentWrites) {
  for (const int Children : {0, 1, 3, 3000}) {
    pugi::xml_document Streamed, Whole;
    for (pugi::xml_document* Doc : {&Streamed, &Whole}) {
      Doc->append_child(pugi::node_comment).set_value("head & <kept>");
      Doc->append_child("Configuration").append_child("A").append_child(pugi::node_pcdata).set_value("1");
      pugi::xml_node Devices = Doc->append_child("Devices");
      Devices.append_attribute("n") = "x\"y";
      Devices.append_child(pugi::node_comment).set_value("devices");
    }
    StringSink Sink;
    DocumentWriter Writer(Sink);
    ASSERT_TRUE(Writer.Start(Streamed));
    pugi::xml_node Devices = Streamed.last_child();
    for (int i = 0; i < Children; ++i) {
      for (pugi::xml_node Parent : {Devices, Whole.last_child()}) {
        pugi::xml_node Device = Parent.append_child("D");
        Device.append_attribute("i") = i;
        const std::string Text = i % 1000 == 2 ? std::string(100000, 'a') : "t<" + std::to_string(i);
        Device.append_child("V").append_child(pugi::node_pcdata).set_value(Text.c_str());
      }
      Writer.Append(Devices);
      ASSERT_FALSE(Devices.first_child()) << "at " << i;
    }
    EXPECT_TRUE(Writer.Finish(Devices));
    EXPECT_FALSE(Writer.Error());
    const std::string Want = PrintXMLDocument(Whole);
    EXPECT_EQ(Want, Sink.Text) << Children << " children";
    EXPECT_EQ(Want.size(), Writer.Written());
  }
}

// Start refuses a document whose last element would print otherwise once its
// children are written apart, and writes nothing then; a failed write is
// reported with its reason.
TEST(DocumentWriter, RefusesOtherLayoutsAndReportsFailedWrites) {
  const char* const Refused[] = {"<a/>", "<a>text</a>", "<a/><!--last-->", "<a><![CDATA[x]]></a>"};
  for (const char* Text : Refused) {
    pugi::xml_document Doc;
    ASSERT_TRUE(Doc.load_string(Text, pugi::parse_default | pugi::parse_comments | pugi::parse_cdata)) << Text;
    StringSink Sink;
    DocumentWriter Writer(Sink);
    EXPECT_FALSE(Writer.Start(Doc)) << Text;
    EXPECT_EQ(0u, Writer.Written());
    EXPECT_EQ("", Sink.Text);
  }
  pugi::xml_document Doc;
  Doc.append_child("Devices").append_child(pugi::node_comment).set_value("c");
  StringSink Full(0, platform::NoSuchFileError());
  DocumentWriter Writer(Full);
  ASSERT_TRUE(Writer.Start(Doc));
  EXPECT_FALSE(Writer.Finish(Doc.last_child()));
  EXPECT_EQ(platform::NoSuchFileError().Code, Writer.Error().Code);
}

// Printed a child at a time, an element never holds more than its last
// child, and prints as the whole tree would, also when it turns out to have
// no child or one text, which print apart.
TEST(ContentPrinter, HoldsAtMostOneChildAndPrintsAsTheTree) {
  for (const int Children : {0, 1, 2, 7, 1000}) {
    for (const bool Texts : {false, true}) {
      pugi::xml_document Held, Whole;
      pugi::xml_node Element = Held.append_child("Section");
      Element.append_attribute("a") = "1";
      pugi::xml_node Copy = Whole.append_child("Section");
      Copy.append_attribute("a") = "1";
      ContentPrinter Printer(2);
      for (int i = 0; i < Children; ++i) {
        for (pugi::xml_node Parent : {Element, Copy}) {
          if (Texts && i % 3 == 0) {
            Parent.append_child(pugi::node_pcdata).set_value(("t<" + std::to_string(i)).c_str());
          } else {
            Parent.append_child("V").append_child(pugi::node_pcdata).set_value(std::to_string(i).c_str());
          }
        }
        Printer.PrintHead(Element);
        ASSERT_FALSE(Element.first_child().next_sibling()) << Children << " children, at " << i;
      }
      Printer.Finish(Element);
      std::string Want, Got;
      PrintXML(Copy, 2, Want);
      PrintXML(Element, 2, Got);
      EXPECT_EQ(Want, Got) << Children << " children";
    }
  }
}

// The byte by byte rule, for comparison.
std::string EscapedByteByByte(const std::string& Text) {
  std::string Out;
  for (const unsigned char c : Text) {
    switch (c) {
      case '&':
        Out += "&amp;";
        break;
      case '<':
        Out += "&lt;";
        break;
      case '>':
        Out += "&gt;";
        break;
      case '"':
        Out += "&quot;";
        break;
      case '\'':
        Out += "&apos;";
        break;
      default:
        if (c < 0x20) {
          char Reference[8];
          std::snprintf(Reference, sizeof Reference, "&#x%02X;", c);
          Out += Reference;
        } else {
          Out += static_cast<char>(c);
        }
    }
  }
  return Out;
}

// Texts short and long, with bytes to escape at every place, alone and in
// runs: short runs are read byte by byte, long ones by blocks.
TEST(PrintXML, TextsOfEveryLengthEscapeAsByteByByte) {
  std::mt19937 Random(1217);
  const char Bytes[] = {'a', '\xE9', ' ', '&', '<', '>', '"', '\'', '\x01', '\t', '\x7F'};
  for (int Round = 0; Round < 3000; ++Round) {
    const size_t Length = 1 + Random() % 200;
    const unsigned Rarity = 1 + Round % 60;  // from every byte escaped to long plain runs
    std::string Text;
    for (size_t i = 0; i < Length; ++i) Text += Random() % Rarity ? Bytes[Random() % 3] : Bytes[3 + Random() % 8];
    pugi::xml_document Doc;
    Doc.append_child("t").append_child(pugi::node_pcdata).set_value(Text.c_str());
    std::string Printed;
    PrintXML(Doc.first_child(), 0, Printed);
    ASSERT_EQ("<t>" + EscapedByteByByte(Text) + "</t>", Printed) << Text;
  }
}

// Names are copied a piece at a time and indentation from a block of blanks:
// names across the piece size, depths across the block.
TEST(PrintXML, NamesOfEveryLengthAtEveryDepth) {
  for (const size_t Length : {1, 31, 32, 33, 64, 65, 100}) {
    std::string Name;
    for (size_t i = 0; i < Length; ++i) Name += static_cast<char>('a' + i % 26);
    for (const unsigned Depth : {0u, 1u, 15u, 16u, 17u, 40u}) {
      pugi::xml_document Doc;
      pugi::xml_node Outer = Doc.append_child(Name.c_str());
      Outer.append_attribute(Name.c_str()) = Name.c_str();
      Outer.append_child(Name.c_str());
      const std::string Indent(4 * Depth, ' ');
      std::string Printed;
      PrintXML(Outer, Depth, Printed);
      ASSERT_EQ(Indent + "<" + Name + " " + Name + "=\"" + Name + "\">\n" + Indent + "    <" + Name + " />\n" + Indent +
                    "</" + Name + ">",
                Printed)
          << Length << " bytes at depth " << Depth;
    }
  }
}

}  // namespace
