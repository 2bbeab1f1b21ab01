// xml/print.cpp: the layout of printed documents.
//
// An element without children closes as "<name />"; one whose only child is a
// text prints on one line; any other puts each non-text child on a line of its
// own, four blanks of indentation per depth.
#include "xml/print.h"

#include "xml/byte_classes.h"
#include "xml/scan.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace {

// Printed text. When it goes to a file, it is written out in pieces, so the
// whole document is never held as text.
struct Output {
  PrintBuffer Text;
  platform::ByteSink* Sink = nullptr;  // null: everything stays in Text
  bool Failed = false;
  uint64_t Written = 0;         // bytes handed to Sink
  platform::SystemError Error;  // why the write that failed did

  void Put(const char* p, size_t Size) {
    if (Text.Room() < Size && Sink && Size >= PieceSize) return PutPast(p, Size);
    Text.Append(p, Size);
  }
  void Put(const char* p) { Put(p, std::strlen(p)); }
  void Put(char c) { Text.Append(c); }

  // Copies the bytes from p up to the first that Stops marks (NUL must be
  // one), but no more than ShortPiece of them, and returns how many it
  // copied. Most names and values are short: they are copied a byte at a
  // time into room made for them, with no call to measure them first.
  size_t PutShort(const char* p, const std::array<bool, 256>& Stops) {
    char* const To = Text.Reserve(ShortPiece);
    size_t i = 0;
    while (i < ShortPiece && !Stops[static_cast<unsigned char>(p[i])]) {
      To[i] = p[i];
      ++i;
    }
    Text.Commit(i);
    return i;
  }

  // A piece too long to copy on its way to a file is written as it is.
  void PutPast(const char* p, size_t Size) {
    Drain();
    Write(p, Size);
  }

  void Write(const char* p, size_t Size) {
    if (Failed || Size == 0) return;
    if (!Sink->Write(p, Size, Error)) {
      Failed = true;
      return;
    }
    Written += Size;
  }

  void Drain() {
    Write(Text.Data(), Text.Size());
    Text.Clear();
  }

  // Called between nodes, where a piece may end.
  void MayDrain() {
    if (Sink && Text.Size() >= PieceSize) Drain();
  }

  static constexpr size_t PieceSize = 1u << 16;
  static constexpr size_t ShortPiece = 32;
};

// Indentation is appended from a block of blanks: most at once, deeper
// indentation a block at a time.
void AppendIndent(unsigned Depth, Output& Out) {
  static const char Blanks[] = "                                                                ";
  constexpr size_t Piece = sizeof Blanks - 1;
  size_t Left = 4 * size_t(Depth);
  if (Left <= Piece) {
    std::memcpy(Out.Text.Reserve(Piece), Blanks, Piece);
    Out.Text.Commit(Left);
    return;
  }
  for (; Left > Piece; Left -= Piece) Out.Put(Blanks, Piece);
  Out.Put(Blanks, Left);
}

// NUL is marked too (it is below 0x20), so that the scan for the next byte to
// escape also finds the end of the text.
constexpr std::array<bool, 256> EscapeTable = ByteTable<NeedsEscape>();

constexpr std::array<bool, 256> MakeEndTable() {
  std::array<bool, 256> Table{};
  Table[0] = true;
  return Table;
}

// Only NUL: names are printed as they are.
constexpr std::array<bool, 256> EndTable = MakeEndTable();

// For runs longer than a short piece.
const PlainPrintLengthFunction PlainPrintLength = PlainPrintLengthFor(ScanPath::Best);

// A name, short as names are.
void AppendName(const char* Name, Output& Out) {
  while (Out.PutShort(Name, EndTable) == Output::ShortPiece) Name += Output::ShortPiece;
}

void AppendEscapedByte(unsigned char c, Output& Out) {
  static const char HexDigits[] = "0123456789ABCDEF";
  switch (c) {
    case '&':
      Out.Put("&amp;", 5);
      break;
    case '<':
      Out.Put("&lt;", 4);
      break;
    case '>':
      Out.Put("&gt;", 4);
      break;
    case '"':
      Out.Put("&quot;", 6);
      break;
    case '\'':
      Out.Put("&apos;", 6);
      break;
    default: {
      const char Reference[] = {'&', '#', 'x', HexDigits[c >> 4], HexDigits[c & 0xF], ';'};
      Out.Put(Reference, sizeof Reference);
    }
  }
}

// A run up to the next byte to escape is copied byte by byte while it is
// short; one that goes on past a short piece is scanned by blocks, which needs
// the text's end, found once.
void AppendEscaped(const char* Text, Output& Out) {
  const char* p = Text;
  const char* End = nullptr;
  for (;;) {
    const size_t Short = Out.PutShort(p, EscapeTable);
    p += Short;
    if (Short == Output::ShortPiece) {
      if (!End) End = p + std::strlen(p);
      const size_t Plain = PlainPrintLength(p, static_cast<size_t>(End - p));
      Out.Put(p, Plain);
      p += Plain;
    }
    if (!*p) return;
    AppendEscapedByte(static_cast<unsigned char>(*p++), Out);
  }
}

// A value holding a double quote is delimited by apostrophes.
void AppendAttribute(const pugi::xml_attribute& Attribute, Output& Out) {
  Out.Put(' ');
  AppendEscaped(Attribute.name(), Out);
  const char* const Value = Attribute.value();
  const char Quote = std::strchr(Value, '"') ? '\'' : '"';
  Out.Put('=');
  Out.Put(Quote);
  AppendEscaped(Value, Out);
  Out.Put(Quote);
}

void PrintNode(const pugi::xml_node& Node, pugi::xml_node_type Type, unsigned Depth, Output& Out);

bool IsText(pugi::xml_node_type Type) { return Type == pugi::node_pcdata || Type == pugi::node_cdata; }

// One child of an element with several children, as AppendElement prints it.
void PrintChildOfMany(const pugi::xml_node& Child, unsigned Depth, Output& Out) {
  const pugi::xml_node_type Type = Child.type();
  if (!IsText(Type)) Out.Put('\n');
  PrintNode(Child, Type, Depth + 1, Out);
}

void AppendEndTag(const char* Name, Output& Out) {
  Out.Put("</", 2);
  AppendName(Name, Out);
  Out.Put('>');
}

// The start tag up to where it closes: "<name" and the attributes.
void AppendOpenStartTag(const pugi::xml_node& Element, unsigned Depth, Output& Out) {
  AppendIndent(Depth, Out);
  Out.Put('<');
  AppendName(Element.name(), Out);
  for (pugi::xml_attribute Attribute = Element.first_attribute(); Attribute; Attribute = Attribute.next_attribute()) {
    AppendAttribute(Attribute, Out);
  }
}

// Whether an element holding content that starts with First prints each
// child on a line of its own.
bool PrintsChildrenOnLines(const pugi::xml_node& First) {
  if (!First) return false;
  const pugi::xml_node_type Type = First.type();
  if (First.next_sibling()) return true;
  return !IsText(Type) && !(Type == pugi::node_pi && std::strcmp(First.name(), PrintedContentName) == 0);
}

// The end of an element whose children print on lines of their own.
void AppendClosingLine(const char* Name, unsigned Depth, Output& Out) {
  Out.Put('\n');
  AppendIndent(Depth, Out);
  AppendEndTag(Name, Out);
}

// An element whose content does not print on lines of its own: none, what
// ContentPrinter left in its place, or one text.
void AppendInlineElement(const pugi::xml_node& Element, unsigned Depth, Output& Out) {
  AppendOpenStartTag(Element, Depth, Out);
  const pugi::xml_node First = Element.first_child();
  if (!First) {
    Out.Put(" />", 3);
  } else if (First.type() == pugi::node_pi) {
    Out.Put(First.value());
  } else {
    Out.Put('>');
    PrintNode(First, First.type(), Depth + 1, Out);
    AppendEndTag(Element.name(), Out);
  }
}

// An element and everything below it. Elements whose children print on lines
// of their own are entered and left through the tree's own links, not by
// recursion, so that no depth of nesting can run the stack out.
void AppendElement(const pugi::xml_node& Element, unsigned Depth, Output& Out) {
  if (!PrintsChildrenOnLines(Element.first_child())) {
    AppendInlineElement(Element, Depth, Out);
    return;
  }
  AppendOpenStartTag(Element, Depth, Out);
  Out.Put('>');
  pugi::xml_node Open = Element;  // the innermost element entered and not yet closed
  pugi::xml_node Child = Element.first_child();
  for (;;) {
    if (!Child) {
      AppendClosingLine(Open.name(), Depth, Out);
      if (Open == Element) return;
      Child = Open.next_sibling();
      Open = Open.parent();
      --Depth;
      Out.MayDrain();
      continue;
    }
    const pugi::xml_node_type Type = Child.type();
    if (!IsText(Type)) Out.Put('\n');
    if (Type == pugi::node_element && PrintsChildrenOnLines(Child.first_child())) {
      AppendOpenStartTag(Child, ++Depth, Out);
      Out.Put('>');
      Open = Child;
      Child = Child.first_child();
      continue;
    }
    PrintNode(Child, Type, Depth + 1, Out);
    Out.MayDrain();
    Child = Child.next_sibling();
  }
}

// Without indentation. Field values are escaped like texts, so that a value a
// reference put a quotation mark or "<" into reads back the same.
void PrintDeclaration(const pugi::xml_node& Declaration, Output& Out) {
  Out.Put("<?xml ", 6);
  for (const pugi::xml_attribute& Field : Declaration.attributes()) {
    AppendName(Field.name(), Out);
    Out.Put("=\"", 2);
    AppendEscaped(Field.value(), Out);
    Out.Put("\" ", 2);
  }
  Out.Put("?>", 2);
}

// Node, whose type the caller has read already.
void PrintNode(const pugi::xml_node& Node, pugi::xml_node_type Type, unsigned Depth, Output& Out) {
  switch (Type) {
    case pugi::node_document:
      for (pugi::xml_node Child = Node.first_child(); Child; Child = Child.next_sibling()) {
        PrintNode(Child, Child.type(), 0, Out);
        Out.Put('\n');
        Out.MayDrain();
      }
      break;
    case pugi::node_element:
      AppendElement(Node, Depth, Out);
      break;
    case pugi::node_pcdata:
      AppendEscaped(Node.value(), Out);
      break;
    case pugi::node_cdata:
      Out.Put('\n');
      AppendIndent(Depth, Out);
      Out.Put("<![CDATA[", 9);
      Out.Put(Node.value());
      Out.Put("]]>\n", 4);
      break;
    case pugi::node_comment:
      AppendIndent(Depth, Out);
      Out.Put("<!--", 4);
      Out.Put(Node.value());
      Out.Put("-->", 3);
      break;
    case pugi::node_pi:
      AppendIndent(Depth, Out);
      Out.Put('<');
      Out.Put(Node.value());
      Out.Put('>');
      break;
    case pugi::node_declaration:
      PrintDeclaration(Node, Out);
      break;
    default:
      break;
  }
}

}  // namespace

// Large room is mapped on its own, in pages that may be huge, and remapped
// as it grows, so the bytes held are not copied again.
void PrintBuffer::MakeRoom(size_t Size) {
  const size_t Room = std::max(2 * Room_, Used_ + Size + 256);
  if (Room < LargeBlockSize) {
    char* const Grown = static_cast<char*>(std::realloc(Bytes_.get(), Room));
    if (!Grown) throw std::bad_alloc();
    static_cast<void>(Bytes_.release());
    Bytes_.reset(Grown);
  } else if (Bytes_.get_deleter().Mapped > 0) {
    char* const Grown = RemapBytes(Bytes_.get(), Room_, Room);
    if (!Grown) throw std::bad_alloc();
    static_cast<void>(Bytes_.release());
    Bytes_.reset(Grown);
  } else {
    char* const Mapped = MapBytes(Room);
    if (!Mapped) throw std::bad_alloc();
    if (Used_ > 0) std::memcpy(Mapped, Bytes_.get(), Used_);
    Bytes_.reset(Mapped);
  }
  Bytes_.get_deleter().Mapped = Room < LargeBlockSize ? 0 : Room;
  Room_ = Room;
}

void PrintBuffer::Release() {
  Bytes_.reset();
  Bytes_.get_deleter().Mapped = 0;
  Room_ = Used_ = 0;
}

void ContentPrinter::Print(const pugi::xml_node& Node) {
  Output Out;
  std::swap(Out.Text, Printed_);
  if (Out.Text.Size() == 0) Out.Put('>');
  PrintChildOfMany(Node, Depth_, Out);
  std::swap(Out.Text, Printed_);
}

void ContentPrinter::PrintHead(pugi::xml_node Element) {
  while (Element.first_child().next_sibling()) {
    Print(Element.first_child());
    Element.remove_child(Element.first_child());
  }
}

void ContentPrinter::Finish(pugi::xml_node Element) {
  PrintHead(Element);
  if (Printed_.Size() == 0) return;
  Output Out;
  std::swap(Out.Text, Printed_);
  if (const pugi::xml_node Last = Element.first_child()) {
    PrintChildOfMany(Last, Depth_, Out);
    Element.remove_child(Last);
  }
  AppendClosingLine(Element.name(), Depth_, Out);
  pugi::xml_node Content = Element.append_child(pugi::node_pi);
  const bool Held =
      Content && Content.set_name(PrintedContentName) && Content.set_value(Out.Text.Data(), Out.Text.Size());
  Out.Text.Release();
  if (!Held) throw std::bad_alloc();
}

unsigned PrintDepthOf(const pugi::xml_node& Node) {
  unsigned Depth = 0;
  for (pugi::xml_node Parent = Node.parent(); Parent && Parent.type() != pugi::node_document;
       Parent = Parent.parent()) {
    ++Depth;
  }
  return Depth;
}

void PrintXML(const pugi::xml_node& Node, unsigned Depth, std::string& Out) {
  Output Printed;
  PrintNode(Node, Node.type(), Depth, Printed);
  if (Printed.Text.Size() > 0) Out.append(Printed.Text.Data(), Printed.Text.Size());
}

std::string PrintXMLDocument(const pugi::xml_document& Doc) {
  std::string Out;
  PrintXML(Doc, 0, Out);
  return Out;
}

bool WriteXMLDocument(const pugi::xml_document& Doc, platform::ByteSink& Sink, platform::SystemError& Error) {
  Output Printed;
  Printed.Sink = &Sink;
  PrintNode(Doc, pugi::node_document, 0, Printed);
  Printed.Drain();
  Error = Printed.Error;
  return !Printed.Failed;
}

struct DocumentWriter::State {
  Output Out;
};

DocumentWriter::DocumentWriter(platform::ByteSink& Sink) : State_(std::make_unique<State>()) {
  State_->Out.Sink = &Sink;
}

DocumentWriter::~DocumentWriter() = default;

bool DocumentWriter::Start(const pugi::xml_document& Doc) {
  const pugi::xml_node Open = Doc.last_child();
  if (Open.type() != pugi::node_element || !PrintsChildrenOnLines(Open.first_child())) return false;
  Output& Out = State_->Out;
  for (pugi::xml_node Node = Doc.first_child(); Node != Open; Node = Node.next_sibling()) {
    PrintNode(Node, Node.type(), 0, Out);
    Out.Put('\n');
    Out.MayDrain();
  }
  AppendOpenStartTag(Open, 0, Out);
  Out.Put('>');
  return true;
}

void DocumentWriter::Append(pugi::xml_node Element) {
  Output& Out = State_->Out;
  for (pugi::xml_node Child = Element.first_child(); Child; Child = Element.first_child()) {
    PrintChildOfMany(Child, 0, Out);
    Out.MayDrain();
    Element.remove_child(Child);
  }
}

bool DocumentWriter::Finish(pugi::xml_node Element) {
  Append(Element);
  Output& Out = State_->Out;
  AppendClosingLine(Element.name(), 0, Out);
  Out.Put('\n');
  Out.Drain();
  return !Out.Failed;
}

uint64_t DocumentWriter::Written() const { return State_->Out.Written; }

platform::SystemError DocumentWriter::Error() const { return State_->Out.Error; }
