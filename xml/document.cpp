// xml/document.cpp: the document loop, which reads markup fully, builds what the keep rules
// keep, and holds elements to the depth limit.
//
// It reads what the classic TinyXML 2.6 loader reads, the same way, except
// where TinyXML loses or misreads data: broken input that TinyXML guesses at
// (an unquoted attribute value, text outside any element, a stray "<",
// unterminated markup, a NUL byte, a declaration inside an element) is
// rejected; an unknown entity keeps its "&"; a character reference above 0xFF
// in a file read byte by byte becomes its UTF-8 bytes instead of its low byte;
// a processing instruction whose target merely begins with "xml" is not taken
// for the declaration, and one ends at "?>", not at the first ">". Bytes are
// never converted. Every rejection records why and where.
#include "xml/reader.h"

using namespace xml_reader;

namespace {

// An attribute value up to the closing Quote, entities decoded, white space
// kept: a span of the buffer when it holds no entity, else C.Text. On success
// p stands after the quote.
bool ReadAttributeValue(Cursor& C, char Quote, std::string_view& Value) {
  char* p = FindStop(C, C.p, Quote, '&');
  if (*p == Quote) {
    Value = std::string_view(C.p, p - C.p);
    C.p = p + 1;
    return true;
  }
  C.Text.assign(C.p, p);
  while (*p != Quote) {
    if (!*p) return Fail(C, C.p - 1, "unterminated attribute value");
    if (!DecodeEntity(C, p, C.Text)) return false;
    char* Plain = p;
    p = FindStop(C, p, Quote, '&');
    C.Text.append(Plain, p);
  }
  Value = C.Text;
  C.p = p + 1;
  return true;
}

// The end of a text that needs no change: no entity, and its white space
// already single blanks between words. Null when the text needs the full reading.
char* ScanPlainText(const Cursor& C, char* p) {
  for (;; ++p) {
    p = FindTextStop(C, p);
    if (*p == '<') return p;
    if (*p != ' ' || Is(p[1], WhiteSpace) || p[1] == '<' || !p[1]) return nullptr;
  }
}

// A text inside Element up to the next "<", condensed, entities decoded: a
// span of the buffer when nothing changes, else of C.Condensed. White space that a
// reference produces is kept: only white space written as such is condensed.
bool ReadText(Cursor& C, const OpenElement& Element, std::string_view& Value) {
  if (char* End = ScanPlainText(C, C.p)) {
    Value = std::string_view(C.p, End - C.p);
    C.p = End;
    return true;
  }
  // Condensing and decoding only ever shorten a text, so it is written
  // straight into room for the bytes up to the next "<", with a block to
  // spare: runs are moved sixteen bytes at a time, the buffer's padding
  // covering what is read past a run.
  constexpr size_t Block = 16;
  static_assert(Padding >= Block, "a block read from a run stays in the buffer");
  char* p = C.p;
  char* const Begin = C.Condensed.AtLeast(static_cast<size_t>(FindStop(C, p, '<', '<') - p) + Block);
  char* Out = Begin;
  std::string Decoded;
  for (;;) {
    char* const Stop = FindTextStop(C, p);
    const size_t Run = static_cast<size_t>(Stop - p);
    std::memcpy(Out, p, Block);
    if (Run > Block) std::memcpy(Out + Block, p + Block, Run - Block);
    Out += Run;
    p = Stop;
    if (*p == '&') {
      Decoded.clear();
      if (!DecodeEntity(C, p, Decoded)) return false;
      Out = std::copy(Decoded.begin(), Decoded.end(), Out);
      continue;
    }
    if (!IsWhiteSpace(*p)) break;
    while (IsWhiteSpace(*p)) ++p;
    if (*p && *p != '<') *Out++ = ' ';
  }
  if (*p != '<') return FailEndsInside(C, Element, p);
  Value = std::string_view(Begin, static_cast<size_t>(Out - Begin));
  C.p = p;
  return true;
}

// A text that is not built is only checked: its references must be
// well-formed, and it must end at a "<".
bool SkipText(Cursor& C, const OpenElement& Element) {
  for (char* p = C.p;;) {
    p = FindStop(C, p, '<', '&');
    if (*p == '<') {
      C.p = p;
      return true;
    }
    if (!*p) return FailEndsInside(C, Element, p);
    C.Text.clear();
    if (!DecodeEntity(C, p, C.Text)) return false;
  }
}

bool IsBlank(std::string_view Text) {
  for (char c : Text) {
    if (!IsWhiteSpace(c)) return false;
  }
  return true;
}

// False for a name the element already has.
bool AddAttributeName(Cursor& C, std::string_view Name) { return C.Attributes.Add(Name); }

// name = "value" or name = 'value'; p stands on the name. Value is a span of
// the buffer or C.Text, valid until the next value is read.
bool ReadNameAndValue(Cursor& C, std::string_view& Name, std::string_view& Value) {
  char* const Start = C.p;
  char* const End = NameEnd(Start);
  if (!End) return Fail(C, Start, "expected an attribute name, \">\" or \"/>\"");
  char* p = SkipWhiteSpace(End, C.Utf8);
  if (*p != '=') return Fail(C, p, "expected \"=\" after the attribute name \"" + Excerpt(Start, End - Start) + "\"");
  p = SkipWhiteSpace(p + 1, C.Utf8);
  if (*p != '"' && *p != '\'') return Fail(C, p, "attribute value without quotes");
  C.p = p + 1;
  Name = std::string_view(Start, End - Start);
  return ReadAttributeValue(C, *p, Value);
}

// pugixml takes names NUL-terminated only. Names lie in the loader's own
// writable buffer (hence the const_cast), and the byte after a name stands in
// for the terminator while pugixml copies it, then gets its value back.
class TerminatedName {
 public:
  explicit TerminatedName(std::string_view Name) : End_(const_cast<char*>(Name.data() + Name.size())), Saved_(*End_) {
    *End_ = '\0';
  }
  ~TerminatedName() { *End_ = Saved_; }
  TerminatedName(const TerminatedName&) = delete;
  TerminatedName& operator=(const TerminatedName&) = delete;

 private:
  char* const End_;
  const char Saved_;
};

// One attribute, added to Element unless it is null.
bool ReadAttribute(Cursor& C, pugi::xml_node Element) {
  char* const Start = C.p;
  std::string_view Name, Value;
  if (!ReadNameAndValue(C, Name, Value)) return false;
  if (!AddAttributeName(C, Name))
    return Fail(C, Start, "attribute \"" + Excerpt(Name.data(), Name.size()) + "\" given twice");
  if (!Element) return true;
  pugi::xml_attribute Attribute;
  {
    const TerminatedName Terminated(Name);
    Attribute = Element.append_attribute(Name.data());
  }
  if (!Attribute || !Attribute.set_value(Value.data(), Value.size())) return FailOutOfMemory(C);
  return true;
}

// A node of Type holding Value, appended to Parent.
bool AppendValue(Cursor& C, pugi::xml_node Parent, pugi::xml_node_type Type, const char* Value, size_t Size) {
  pugi::xml_node Node = Parent.append_child(Type);
  if (!Node || !Node.set_value(Value, Size)) return FailOutOfMemory(C);
  return true;
}

// What one piece of markup was. A start tag's element is Opened, whose end
// tag is still to come; an empty-element tag's element is complete.
enum class Tag { Invalid, Complete, EmptyElementTag, StartTag, Declaration };

struct Markup {
  Tag Kind = Tag::Invalid;
  OpenElement Opened{};
};

// The markup of a step whose failure Fail has just recorded.
Markup Rejected(bool) { return {}; }

// Whether the start tag whose attributes begin at p gives the rule's
// attribute one of its values. Reads ahead without moving the cursor; a start
// tag that does not parse is left for the reading proper to reject, which
// records its own reason over any recorded here.
bool MeetsCondition(Cursor& C, char* p, const KeepRule& Rule) {
  if (Rule.Attribute.empty()) return true;
  char* const Resume = C.p;
  C.p = p;
  bool Meets = false;
  for (;;) {
    C.p = SkipWhiteSpace(C.p, C.Utf8);
    std::string_view Name, Value;
    if (!IsNameStart(*C.p) || !ReadNameAndValue(C, Name, Value)) break;
    if (Name == Rule.Attribute) {
      Meets = std::find(Rule.Values.begin(), Rule.Values.end(), Value) != Rule.Values.end();
      break;
    }
  }
  C.p = Resume;
  return Meets;
}

// Where the child element whose name ends at End goes: built under Parent
// unless Parent's rules leave it out.
Target ChildTarget(Cursor& C, const Target& Parent, std::string_view Name, char* End) {
  if (!Parent.Node || !Parent.Rules) return {Parent.Node, nullptr, -1, Parent.Attributes};
  for (const KeepRule& Rule : *Parent.Rules) {
    if (Name == Rule.Name && MeetsCondition(C, End, Rule)) {
      const bool Attributes = Parent.Attributes && Rule.Attributes;
      if (!Rule.Children.empty()) return {Parent.Node, &Rule.Children, -1, Attributes};
      // Recorded places would outlive the children printed and removed.
      return {Parent.Node, nullptr, C.Places ? -1 : Rule.PrintDepth, Attributes};
    }
  }
  return {};
}

// Non-element markup is built only where everything is.
pugi::xml_node BuildParent(const Target& Parent) { return Parent.Rules ? pugi::xml_node() : Parent.Node; }

// "<name attributes>" or "<name attributes/>"; p stands on "<" and a name
// follows it. The element comes back built or not, as its parent's rules say.
Markup ReadElement(Cursor& C, const Target& Parent) {
  char* const Start = C.p;
  char* const Name = C.p + 1;
  char* const End = NameEnd(Name);
  const std::string_view NameView(Name, End - Name);
  Target Into = ChildTarget(C, Parent, NameView, End);
  if (Into.Node) {
    const TerminatedName Terminated(NameView);
    Into.Node = Into.Node.append_child(Name);
    if (!Into.Node) return Rejected(FailOutOfMemory(C));
    if (C.Places) PlaceRecorder::Record(*C.Places, Into.Node, static_cast<size_t>(Start - C.Begin));
  }
  const OpenElement Opened{Into, Name, NameView.size()};
  C.p = End;
  C.Attributes.Clear();
  for (;;) {
    C.p = SkipWhiteSpace(C.p, C.Utf8);
    if (*C.p == '/') {
      if (C.p[1] != '>') return Rejected(Fail(C, C.p, "expected \">\" after \"/\""));
      C.p += 2;
      return {Tag::EmptyElementTag, Opened};
    }
    if (*C.p == '>') {
      ++C.p;
      return {Tag::StartTag, Opened};
    }
    if (!*C.p) return Rejected(Fail(C, Start, "unterminated start tag <" + Excerpt(Name, NameView.size()) + ">"));
    if (!ReadAttribute(C, Into.Attributes ? Into.Node : pugi::xml_node())) return {};
  }
}

// Markup between Start and Stop becomes a node holding it unchanged.
Markup ReadDelimited(Cursor& C, pugi::xml_node Parent, pugi::xml_node_type Type, const char* Start, const char* Stop,
                     const char* Unterminated) {
  char* Content = C.p + std::strlen(Start);
  char* End = std::strstr(Content, Stop);
  if (!End) return Rejected(Fail(C, C.p, Unterminated));
  if (Parent && !AppendValue(C, Parent, Type, Content, End - Content)) return {};
  C.p = End + std::strlen(Stop);
  return {Tag::Complete};
}

// "<?target content?>", kept whole: it ends at the first "?>", and its
// target must be a name.
Markup ReadProcessingInstruction(Cursor& C, pugi::xml_node Parent) {
  char* const Content = C.p + 1;
  if (!NameEnd(Content + 1)) return Rejected(Fail(C, C.p, "processing instruction without a target name"));
  char* const End = std::strstr(Content + 1, "?>");
  if (!End) return Rejected(Fail(C, C.p, "unterminated processing instruction"));
  if (Parent && !AppendValue(C, Parent, pugi::node_pi, Content, End + 1 - Content)) return {};
  C.p = End + 2;
  return {Tag::Complete};
}

// Markup read as TinyXML reads what it does not know, kept as written up to
// the first ">": "<!...>" other than a comment or CDATA, such as a DOCTYPE,
// and "<:...>", a name that starts with a colon, which TinyXML takes for no
// element. One holding "<" or "[" goes on past that ">": a DOCTYPE's internal
// subset, whose entity declarations are not supported, or broken markup.
Markup ReadUnknownMarkup(Cursor& C, pugi::xml_node Parent) {
  char* const Content = C.p + 1;
  char* const End = std::strchr(Content, '>');
  const std::string_view Value(Content, End ? End - Content : std::strlen(Content));
  const std::string Opening = "\"<" + std::string(1, *Content) + "\"";
  if (Value.find_first_of("<[") != std::string_view::npos) {
    if (StartsWith(Content, "!DOCTYPE")) {
      return Rejected(Fail(C, C.p, "a DOCTYPE with an internal subset is not supported"));
    }
    return Rejected(Fail(C, C.p, "\"<\" or \"[\" inside " + Opening + " markup"));
  }
  if (!End) return Rejected(Fail(C, C.p, "unterminated " + Opening + " markup"));
  if (Parent && !AppendValue(C, Parent, pugi::node_pi, Value.data(), Value.size())) return {};
  C.p = End + 1;
  return {Tag::Complete};
}

// The encoding a declaration names decides how later references become bytes.
bool NamesUtf8(const std::string& Encoding) {
  return Encoding.empty() || StartsWithNoCase(Encoding.c_str(), "UTF-8") || StartsWithNoCase(Encoding.c_str(), "UTF8");
}

bool BuildDeclaration(Cursor& C, pugi::xml_node Parent, const char* const Fields[3], const std::string Values[3]) {
  pugi::xml_node Declaration = Parent.append_child(pugi::node_declaration);
  if (!Declaration) return FailOutOfMemory(C);
  for (int Field = 0; Field < 3; ++Field) {
    if (Values[Field].empty()) continue;
    if (!Declaration.append_attribute(Fields[Field]).set_value(Values[Field].c_str())) return FailOutOfMemory(C);
  }
  return true;
}

// "<?xml version=... encoding=... standalone=...?>": only these three are
// kept, each from the last pseudo-attribute whose name begins with it, in any
// case. Anything else up to the first ">" is passed over. The first
// declaration decides the encoding, unless a byte-order mark did.
Markup ReadDeclaration(Cursor& C, pugi::xml_node Parent) {
  static const char* const Fields[] = {"version", "encoding", "standalone"};
  std::string Values[3];
  char* const Start = C.p;
  C.p += 5;
  for (;;) {
    if (*C.p == '>') break;
    C.p = SkipWhiteSpace(C.p, C.Utf8);
    int Field = 0;
    while (Field < 3 && !StartsWithNoCase(C.p, Fields[Field])) ++Field;
    if (Field < 3) {
      std::string_view Name, Value;
      if (!ReadNameAndValue(C, Name, Value)) return {};
      Values[Field] = Value;
    } else {
      while (*C.p && *C.p != '>' && !IsWhiteSpace(*C.p)) ++C.p;
    }
    if (!*C.p) return Rejected(Fail(C, Start, "unterminated XML declaration"));
  }
  ++C.p;
  if (!C.EncodingKnown) {
    C.Utf8 = NamesUtf8(Values[1]);
    C.EncodingKnown = true;
  }
  if (Parent && !BuildDeclaration(C, Parent, Fields, Values)) return {};
  return {Tag::Declaration};
}

bool IsDeclarationStart(const char* p) {
  return StartsWithNoCase(p, "<?xml") && (IsWhiteSpace(p[5]) || p[5] == '?' || p[5] == '>');
}

// One piece of markup at p, which stands on "<" (end tags aside). A
// declaration is markup of the document alone.
Markup ReadMarkup(Cursor& C, const Target& Parent, bool TopLevel) {
  const char* p = C.p;
  if (IsNameStart(p[1])) return ReadElement(C, Parent);
  if (IsDeclarationStart(p)) {
    if (!TopLevel) return Rejected(Fail(C, C.p, "an XML declaration inside an element"));
    return ReadDeclaration(C, BuildParent(Parent));
  }
  if (StartsWith(p, "<!--")) {
    return ReadDelimited(C, BuildParent(Parent), pugi::node_comment, "<!--", "-->", "unterminated comment");
  }
  if (StartsWith(p, "<![CDATA[")) {
    return ReadDelimited(C, BuildParent(Parent), pugi::node_cdata, "<![CDATA[", "]]>", "unterminated CDATA section");
  }
  if (p[1] == '?') return ReadProcessingInstruction(C, BuildParent(Parent));
  if (p[1] == '!' || p[1] == ':') return ReadUnknownMarkup(C, BuildParent(Parent));
  if (p[1] == '/') return Rejected(Fail(C, C.p, "end tag outside any element"));
  return Rejected(Fail(C, C.p, "\"<\" not followed by a name or markup"));
}

bool FailMismatchedEndTag(Cursor& C, const OpenElement& Element) {
  char* const Name = C.p + 2;
  const char* const End = NameEnd(Name);
  if (!End) return Fail(C, C.p, "end tag without a name");
  return Fail(C, C.p, "end tag </" + Excerpt(Name, End - Name) + "> does not match " + Describe(C, Element));
}

// "</name>" or "</name >" closing Element; p stands on "<".
bool ReadEndTag(Cursor& C, const OpenElement& Element) {
  char* p = C.p + 2;
  // The buffer ends in a NUL, which no name holds, so this stops in time.
  for (size_t i = 0; i < Element.NameLength; ++i, ++p) {
    if (*p != Element.Name[i]) return FailMismatchedEndTag(C, Element);
  }
  if (Is(*p, NameChar)) return FailMismatchedEndTag(C, Element);
  p = SkipWhiteSpace(p, C.Utf8);
  if (*p == '>') {
    C.p = p + 1;
    return true;
  }
  if (!*p) return FailEndsInside(C, Element, p);
  return Fail(C, p, "expected \">\" to close the end tag </" + Excerpt(Element.Name, Element.NameLength) + ">");
}

// Inside an element held printed, every child but the last is printed as
// soon as it is complete; the last may be the only one, which prints apart.
void PrintCompleteChildren(Cursor& C, const Target& Inside) {
  if (!C.Printer) C.Printer.emplace(static_cast<unsigned>(Inside.PrintDepth));
  C.Printer->PrintHead(Inside.Node);
}

bool FinishPrinting(Cursor& C, pugi::xml_node Element) {
  if (!C.Printer) C.Printer.emplace(0);  // no child: nothing is printed
  C.Printer->Finish(Element);            // memory running out is caught where the load began
  C.Printer.reset();
  return true;
}

bool ReadContentItem(Cursor& C, std::vector<OpenElement>& Open) {
  const OpenElement& Inside = Open.back();
  if (*C.p != '<') {
    pugi::xml_node Into = BuildParent(Inside.Into);
    if (!Into) return SkipText(C, Inside);
    std::string_view Text;
    if (!ReadText(C, Inside, Text)) return false;
    return IsBlank(Text) || AppendValue(C, Into, pugi::node_pcdata, Text.data(), Text.size());
  }
  if (C.p[1] == '/') {
    if (!ReadEndTag(C, Inside)) return false;
    if (Inside.Into.PrintDepth >= 0 && !FinishPrinting(C, Inside.Into.Node)) return false;
    Open.pop_back();
    return true;
  }
  const char* const Start = C.p;
  const Markup Read = ReadMarkup(C, Inside.Into, false);
  if (Read.Kind == Tag::Invalid) return false;
  const bool IsElement = Read.Kind == Tag::EmptyElementTag || Read.Kind == Tag::StartTag;
  if (IsElement && Open.size() >= C.MaxDepth) {
    return Fail(C, Start, "elements nested deeper than " + std::to_string(C.MaxDepth) + " levels");
  }
  if (Read.Kind == Tag::StartTag) Open.push_back(Read.Opened);
  return true;
}

}  // namespace

namespace xml_reader {

bool ParseDocument(Cursor& C, pugi::xml_document& Doc, const std::vector<KeepRule>* Keep) {
  C.EncodingKnown = StartsWith(C.p, ByteOrderMark);
  C.Utf8 = C.EncodingKnown;
  const Target TopLevel{Doc, Keep};
  bool Empty = true;
  std::vector<OpenElement> Open;
  for (;;) {
    if (!Open.empty() && !Open.back().Into.Node) SkipPlainContent(C, Open);
    C.p = SkipWhiteSpace(C.p, C.Utf8);
    if (Open.empty()) {
      if (!*C.p) return !Empty || Fail(C, C.p, "the file holds only white space");
      if (*C.p != '<') return Fail(C, C.p, "text outside any element");
      const Markup Read = ReadMarkup(C, TopLevel, true);
      if (Read.Kind == Tag::Invalid) return false;
      if (Read.Kind == Tag::StartTag) Open.push_back(Read.Opened);
      Empty = false;
    } else {
      if (!*C.p) return FailEndsInside(C, Open.back(), C.p);
      if (!ReadContentItem(C, Open)) return false;
      if (!Open.empty() && Open.back().Into.PrintDepth >= 0) PrintCompleteChildren(C, Open.back().Into);
    }
  }
}

}  // namespace xml_reader
