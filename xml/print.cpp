// xml/print.cpp: the layout of printed documents.
//
// An element without children closes as "<name />"; one whose only child is a
// text prints on one line; any other puts each non-text child on a line of its
// own, four blanks of indentation per depth.
#include "xml/print.h"

#include "xml/scan.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace {

// Indentation is appended from a block of blanks, a piece at a time.
void AppendIndent(unsigned Depth, std::string& Out) {
  static const char Blanks[] = "                                                                ";
  constexpr size_t Piece = sizeof Blanks - 1;
  size_t Left = 4 * size_t(Depth);
  for (; Left > Piece; Left -= Piece) Out.append(Blanks, Piece);
  Out.append(Blanks, Left);
}

// Markup characters become entities and bytes below 0x20 character
// references; every other byte is written as it is.
constexpr bool NeedsEscape(unsigned char c) {
  return c < 0x20 || c == '&' || c == '<' || c == '>' || c == '"' || c == '\'';
}

constexpr std::array<bool, 256> MakeEscapeTable() {
  std::array<bool, 256> Table{};
  for (int c = 0; c < 256; ++c) Table[c] = NeedsEscape(static_cast<unsigned char>(c));
  return Table;
}

// NUL is marked too, so that the scan for the next byte to escape also finds
// the end of the text.
constexpr std::array<bool, 256> EscapeTable = MakeEscapeTable();

// For runs longer than a block.
const PlainPrintLengthFunction PlainPrintLength = PlainPrintLengthFor(ScanPath::Best);

void AppendEscapedByte(unsigned char c, std::string& Out) {
  static const char HexDigits[] = "0123456789ABCDEF";
  switch (c) {
    case '&': Out += "&amp;"; break;
    case '<': Out += "&lt;"; break;
    case '>': Out += "&gt;"; break;
    case '"': Out += "&quot;"; break;
    case '\'': Out += "&apos;"; break;
    default:
      Out += "&#x";
      Out += HexDigits[c >> 4];
      Out += HexDigits[c & 0xF];
      Out += ';';
  }
}

// Most names and values are short: a run is read byte by byte through the
// table, and only one that goes on past sixteen bytes is scanned by blocks,
// which needs the text's end, found once.
void AppendEscaped(const char* Text, std::string& Out) {
  const char* p = Text;
  const char* End = nullptr;
  for (;;) {
    size_t Plain = 0;
    while (Plain < 16 && !EscapeTable[static_cast<unsigned char>(p[Plain])]) ++Plain;
    if (Plain == 16) {
      if (!End) End = p + 16 + std::strlen(p + 16);
      Plain = PlainPrintLength(p, static_cast<size_t>(End - p));
    }
    Out.append(p, Plain);
    p += Plain;
    if (!*p) return;
    AppendEscapedByte(static_cast<unsigned char>(*p++), Out);
  }
}

// A value holding a double quote is delimited by apostrophes.
void AppendAttribute(const pugi::xml_attribute& Attribute, std::string& Out) {
  Out += ' ';
  AppendEscaped(Attribute.name(), Out);
  const char Quote = std::strchr(Attribute.value(), '"') ? '\'' : '"';
  Out += '=';
  Out += Quote;
  AppendEscaped(Attribute.value(), Out);
  Out += Quote;
}

// Printed text; when it goes to a file, it is written out in pieces, so the
// whole document is never held as text.
struct Output {
  std::string Text;
  int File = -1;  // -1: everything stays in Text
  bool Failed = false;

  void Drain() {
    const char* p = Text.data();
    size_t Left = Failed ? 0 : Text.size();
    while (Left > 0) {
      const ssize_t Written = write(File, p, Left);
      if (Written < 0 && errno == EINTR) continue;
      if (Written <= 0) {
        Failed = true;
        break;
      }
      p += Written;
      Left -= static_cast<size_t>(Written);
    }
    Text.clear();
  }

  // Called between nodes, where a piece may end.
  void MayDrain() {
    if (File >= 0 && Text.size() >= (1u << 16)) Drain();
  }
};

void PrintNode(const pugi::xml_node& Node, unsigned Depth, Output& Out);

bool IsText(const pugi::xml_node& Node) {
  const pugi::xml_node_type Type = Node.type();
  return Type == pugi::node_pcdata || Type == pugi::node_cdata;
}

// What ContentPrinter leaves in an element in place of its content.
bool IsPrintedContent(const pugi::xml_node& Node) {
  return Node.type() == pugi::node_pi && std::strcmp(Node.name(), PrintedContentName) == 0 && !Node.next_sibling();
}

// One child of an element with several children, as AppendElement prints it.
void PrintChildOfMany(const pugi::xml_node& Child, unsigned Depth, Output& Out) {
  if (!IsText(Child)) Out.Text += '\n';
  PrintNode(Child, Depth + 1, Out);
}

void AppendElement(const pugi::xml_node& Element, unsigned Depth, Output& Out) {
  std::string& Text = Out.Text;
  AppendIndent(Depth, Text);
  Text += '<';
  Text += Element.name();
  for (pugi::xml_attribute Attribute = Element.first_attribute(); Attribute; Attribute = Attribute.next_attribute()) {
    AppendAttribute(Attribute, Text);
  }
  const pugi::xml_node First = Element.first_child();
  if (IsPrintedContent(First)) {
    Text += First.value();
    return;
  }
  if (!First) {
    Text += " />";
    return;
  }
  Text += '>';
  if (!First.next_sibling() && IsText(First)) {
    PrintNode(First, Depth + 1, Out);
  } else {
    for (pugi::xml_node Child = First; Child; Child = Child.next_sibling()) {
      PrintChildOfMany(Child, Depth, Out);
      Out.MayDrain();
    }
    Out.Text += '\n';
    AppendIndent(Depth, Out.Text);
  }
  Out.Text += "</";
  Out.Text += Element.name();
  Out.Text += '>';
}

// Without indentation. Field values are escaped like texts, so that a value a
// reference put a quotation mark or "<" into reads back the same.
void AppendDeclaration(const pugi::xml_node& Declaration, std::string& Out) {
  Out += "<?xml ";
  for (const pugi::xml_attribute& Field : Declaration.attributes()) {
    Out += Field.name();
    Out += "=\"";
    AppendEscaped(Field.value(), Out);
    Out += "\" ";
  }
  Out += "?>";
}

void PrintNode(const pugi::xml_node& Node, unsigned Depth, Output& Out) {
  std::string& Text = Out.Text;
  switch (Node.type()) {
    case pugi::node_document:
      for (pugi::xml_node Child = Node.first_child(); Child; Child = Child.next_sibling()) {
        PrintNode(Child, 0, Out);
        Out.Text += '\n';
        Out.MayDrain();
      }
      break;
    case pugi::node_element:
      AppendElement(Node, Depth, Out);
      break;
    case pugi::node_pcdata:
      AppendEscaped(Node.value(), Text);
      break;
    case pugi::node_cdata:
      Text += '\n';
      AppendIndent(Depth, Text);
      Text += "<![CDATA[";
      Text += Node.value();
      Text += "]]>\n";
      break;
    case pugi::node_comment:
      AppendIndent(Depth, Text);
      Text += "<!--";
      Text += Node.value();
      Text += "-->";
      break;
    case pugi::node_pi:
      AppendIndent(Depth, Text);
      Text += '<';
      Text += Node.value();
      Text += '>';
      break;
    case pugi::node_declaration:
      AppendDeclaration(Node, Text);
      break;
    default:
      break;
  }
}

}  // namespace

void ContentPrinter::PrintHead(pugi::xml_node Element) {
  while (Element.first_child().next_sibling()) {
    Output Out;
    Out.Text.swap(Printed_);
    if (Out.Text.empty()) Out.Text += '>';
    PrintChildOfMany(Element.first_child(), Depth_, Out);
    Printed_.swap(Out.Text);
    Element.remove_child(Element.first_child());
  }
}

bool ContentPrinter::Finish(pugi::xml_node Element) {
  PrintHead(Element);
  if (Printed_.empty()) return true;
  Output Out;
  Out.Text.swap(Printed_);
  if (const pugi::xml_node Last = Element.first_child()) {
    PrintChildOfMany(Last, Depth_, Out);
    Element.remove_child(Last);
  }
  Out.Text += '\n';
  AppendIndent(Depth_, Out.Text);
  Out.Text += "</";
  Out.Text += Element.name();
  Out.Text += '>';
  pugi::xml_node Content = Element.append_child(pugi::node_pi);
  const bool Held =
      Content && Content.set_name(PrintedContentName) && Content.set_value(Out.Text.data(), Out.Text.size());
  std::string().swap(Out.Text);
  return Held;
}

void PrintXML(const pugi::xml_node& Node, unsigned Depth, std::string& Out) {
  Output Printed;
  Printed.Text.swap(Out);
  PrintNode(Node, Depth, Printed);
  Out.swap(Printed.Text);
}

std::string PrintXMLDocument(const pugi::xml_document& Doc) {
  std::string Out;
  PrintXML(Doc, 0, Out);
  return Out;
}

bool WriteXMLDocument(const pugi::xml_document& Doc, int File) {
  Output Printed;
  Printed.File = File;
  PrintNode(Doc, 0, Printed);
  Printed.Drain();
  return !Printed.Failed;
}
