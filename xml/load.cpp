// xml/load.cpp: a non-recursive XML reader that builds pugixml trees.
//
// It reads what the classic TinyXML 2.6 loader reads, the same way, except
// where TinyXML loses or misreads data: broken input that TinyXML guesses at
// (an unquoted attribute value, text outside any element, a stray "<",
// unterminated markup, a NUL byte, a declaration inside an element) is
// rejected; an unknown entity keeps its "&"; a character reference above 0xFF
// in a file read byte by byte becomes its UTF-8 bytes instead of its low byte;
// a processing instruction whose target merely begins with "xml" is not taken
// for the declaration. Bytes are never converted.
#include "xml/load.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

const char ByteOrderMark[] = "\xEF\xBB\xBF";

// Where markup goes: Node is the element or document being filled; a null
// Node reads and checks without building. Rules, when not null, lists the
// only child elements to build, and nothing else is built there.
struct Target {
  pugi::xml_node Node;
  const std::vector<KeepRule>* Rules = nullptr;
};

// An element whose end tag is still to come.
struct OpenElement {
  Target Into;
  const char* Name = nullptr;
  size_t NameLength = 0;
};

struct Cursor {
  explicit Cursor(char* Buffer) : p(Buffer) {}
  char* p;                                   // read head in a NUL-terminated buffer
  bool Utf8 = false;                         // how character references become bytes
  bool EncodingKnown = false;                // a byte-order mark or a declaration decided it
  std::string Text;                          // scratch for decoded values
  std::vector<std::string_view> Attributes;  // names of the element being read
  std::unordered_set<std::string_view> AttributeSet;
  OpenElement Opened{};                      // the element the last start tag opened
};

// Byte classes, looked up in one table on the hot paths.
enum : unsigned char {
  WhiteSpace = 1,        // blank, tab, line feed, vertical tab, form feed, carriage return
  NameStart = 2,         // letters, "_", and bytes from 0x7F up, so names may hold any non-ASCII bytes
  NameChar = 4,          // NameStart, digits, "-", ".", ":"
  TextStop = 8,          // where a text stops or changes: white space, "<", "&", NUL
  DoubleQuotedStop = 16, // where a value in double quotes stops or changes: '"', "&", NUL
  SingleQuotedStop = 32, // likewise in apostrophes
  MarkupStop = 64,       // where a text that is not built needs a look: "<", "&", NUL
};

constexpr std::array<unsigned char, 256> MakeByteClasses() {
  std::array<unsigned char, 256> Classes{};
  for (int c = 0; c < 256; ++c) {
    const bool Space = c == ' ' || (c >= '\t' && c <= '\r');
    const bool Start = c >= 0x7F || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    const bool Name = Start || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
    Classes[c] = (Space ? WhiteSpace | TextStop : 0) | (Start ? NameStart : 0) | (Name ? NameChar : 0);
  }
  for (int c : {0, int('<'), int('&')}) Classes[c] |= TextStop | MarkupStop;
  for (int c : {0, int('"'), int('&')}) Classes[c] |= DoubleQuotedStop;
  for (int c : {0, int('\''), int('&')}) Classes[c] |= SingleQuotedStop;
  return Classes;
}

constexpr std::array<unsigned char, 256> ByteClasses = MakeByteClasses();

bool Is(char c, unsigned char Class) { return ByteClasses[static_cast<unsigned char>(c)] & Class; }

bool IsWhiteSpace(char c) { return Is(c, WhiteSpace); }
bool IsNameStart(char c) { return Is(c, NameStart); }

bool StartsWith(const char* p, const char* Prefix) {
  return std::strncmp(p, Prefix, std::strlen(Prefix)) == 0;
}

// ASCII letters only, whatever the locale.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(const char* p, const char* Prefix) {
  for (; *Prefix; ++p, ++Prefix) {
    if (!*p || AsciiLower(*p) != AsciiLower(*Prefix)) return false;
  }
  return true;
}

// Eight blanks in a row, as indentation has them.
bool EightBlanks(const char* p) {
  uint64_t Word;
  std::memcpy(&Word, p, sizeof Word);
  return Word == 0x2020202020202020u;
}

// In a UTF-8 document, byte-order marks and the non-characters U+FFFE and
// U+FFFF count as white space wherever white space is skipped.
char* SkipWhiteSpace(char* p, bool Utf8) {
  for (;;) {
    while (Is(*p, WhiteSpace)) {
      // Indentation after a line feed goes eight blanks at a time. Buffers end
      // in eight NUL bytes, so this never reads past them.
      if (*p++ == '\n') {
        while (EightBlanks(p)) p += 8;
      }
    }
    if (!Utf8 || p[0] != '\xEF') return p;
    if (!((p[1] == '\xBB' && p[2] == '\xBF') || (p[1] == '\xBF' && (p[2] == '\xBE' || p[2] == '\xBF')))) return p;
    p += 3;
  }
}

char* SkipName(char* p) {
  if (!IsNameStart(*p)) return nullptr;
  while (Is(*p, NameChar)) ++p;
  return p;
}

void AppendUtf8(unsigned long Code, std::string& Out) {
  if (Code < 0x80) {
    Out += static_cast<char>(Code);
  } else if (Code < 0x800) {
    Out += static_cast<char>(0xC0 | (Code >> 6));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  } else if (Code < 0x10000) {
    Out += static_cast<char>(0xE0 | (Code >> 12));
    Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (Code >> 18));
    Out += static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  }
}

int DigitValue(char c, int Base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (Base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (Base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "&#x41;" or "&#65;" at p. False when the reference is malformed or names no
// XML character.
bool DecodeCharacterReference(char*& p, bool Utf8, std::string& Out) {
  const int Base = p[2] == 'x' ? 16 : 10;
  char* q = p + (Base == 16 ? 3 : 2);
  unsigned long Code = 0;
  const char* Digits = q;
  for (int Digit; (Digit = DigitValue(*q, Base)) >= 0; ++q) {
    Code = Code * Base + Digit;
    if (Code > 0x10FFFF) return false;
  }
  if (q == Digits || *q != ';') return false;
  if (Code == 0 || (Code >= 0xD800 && Code <= 0xDFFF)) return false;
  if (!Utf8 && Code <= 0xFF) {
    Out += static_cast<char>(Code);
  } else {
    AppendUtf8(Code, Out);
  }
  p = q + 1;
  return true;
}

// One "&..." at p. An unknown entity, or an "&" that starts none, stays as written.
bool DecodeEntity(char*& p, bool Utf8, std::string& Out) {
  if (p[1] == '#') return DecodeCharacterReference(p, Utf8, Out);
  static const struct { const char* Name; char Value; } Entities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  for (const auto& Entity : Entities) {
    if (StartsWith(p, Entity.Name)) {
      Out += Entity.Value;
      p += std::strlen(Entity.Name);
      return true;
    }
  }
  Out += *p++;
  return true;
}

// An attribute value up to the closing Quote, entities decoded, white space
// kept: a span of the buffer when it holds no entity, else C.Text. On success
// p stands after the quote.
bool ReadAttributeValue(Cursor& C, char Quote, std::string_view& Value) {
  const unsigned char Stop = Quote == '"' ? DoubleQuotedStop : SingleQuotedStop;
  char* p = C.p;
  while (!Is(*p, Stop)) ++p;
  if (*p == Quote) {
    Value = std::string_view(C.p, p - C.p);
    C.p = p + 1;
    return true;
  }
  C.Text.assign(C.p, p);
  while (*p != Quote) {
    if (!*p || !DecodeEntity(p, C.Utf8, C.Text)) return false;
    char* Plain = p;
    while (!Is(*p, Stop)) ++p;
    C.Text.append(Plain, p);
  }
  Value = C.Text;
  C.p = p + 1;
  return true;
}

// The end of a text that needs no change: no entity, and its white space
// already single blanks between words. Null when the text needs the full reading.
char* ScanPlainText(char* p) {
  for (;; ++p) {
    while (!Is(*p, TextStop)) ++p;
    if (*p == '<') return p;
    if (*p != ' ' || Is(p[1], WhiteSpace) || p[1] == '<' || !p[1]) return nullptr;
  }
}

// A text up to the next "<", condensed, entities decoded: a span of the
// buffer when nothing changes, else C.Text. White space that a reference
// produces is kept: only white space written as such is condensed.
bool ReadText(Cursor& C, std::string_view& Value) {
  if (char* End = ScanPlainText(C.p)) {
    Value = std::string_view(C.p, End - C.p);
    C.p = End;
    return true;
  }
  C.Text.clear();
  char* p = C.p;
  for (;;) {
    char* Stop = p;
    while (!Is(*Stop, TextStop)) ++Stop;
    C.Text.append(p, Stop);
    p = Stop;
    if (*p == '&') {
      if (!DecodeEntity(p, C.Utf8, C.Text)) return false;
      continue;
    }
    if (!IsWhiteSpace(*p)) break;
    while (IsWhiteSpace(*p)) ++p;
    if (*p && *p != '<') C.Text += ' ';
  }
  Value = C.Text;
  C.p = p;
  return *p == '<';
}

// A text that is not built is only checked: it must end at a "<", and its
// references must be well-formed.
bool SkipText(Cursor& C) {
  char* End = std::strchr(C.p, '<');
  if (!End) return false;
  for (char* p = C.p; (p = static_cast<char*>(std::memchr(p, '&', End - p)));) {
    C.Text.clear();
    if (!DecodeEntity(p, C.Utf8, C.Text) || p > End) return false;
  }
  C.p = End;
  return true;
}

bool IsBlank(std::string_view Text) {
  for (char c : Text) {
    if (!IsWhiteSpace(c)) return false;
  }
  return true;
}

// False for a name the element already has. A set takes over from the linear
// search once an element has many attributes.
bool AddAttributeName(Cursor& C, std::string_view Name) {
  constexpr size_t LinearLimit = 16;
  if (C.Attributes.size() < LinearLimit) {
    for (std::string_view Known : C.Attributes) {
      if (Known == Name) return false;
    }
    C.Attributes.push_back(Name);
    return true;
  }
  if (C.AttributeSet.empty()) C.AttributeSet.insert(C.Attributes.begin(), C.Attributes.end());
  return C.AttributeSet.insert(Name).second;
}

// name = "value" or name = 'value'; p stands on the name. Value is a span of
// the buffer or C.Text, valid until the next value is read.
bool ReadNameAndValue(Cursor& C, std::string_view& Name, std::string_view& Value) {
  char* NameStart = C.p;
  char* NameEnd = SkipName(NameStart);
  if (!NameEnd) return false;
  char* p = SkipWhiteSpace(NameEnd, C.Utf8);
  if (*p != '=') return false;
  p = SkipWhiteSpace(p + 1, C.Utf8);
  if (*p != '"' && *p != '\'') return false;
  C.p = p + 1;
  Name = std::string_view(NameStart, NameEnd - NameStart);
  return ReadAttributeValue(C, *p, Value);
}

// One attribute, added to Element unless it is null.
bool ReadAttribute(Cursor& C, pugi::xml_node Element) {
  std::string_view Name, Value;
  if (!ReadNameAndValue(C, Name, Value) || !AddAttributeName(C, Name)) return false;
  if (!Element) return true;
  char* NameEnd = const_cast<char*>(Name.data() + Name.size());
  const char Saved = *NameEnd;
  *NameEnd = '\0';
  pugi::xml_attribute Attribute = Element.append_attribute(Name.data());
  *NameEnd = Saved;
  return Attribute && Attribute.set_value(Value.data(), Value.size());
}

enum class Tag { Invalid, Complete, Element, Open, Declaration };

// Whether the start tag whose attributes begin at p gives the rule's
// attribute one of its values. Reads ahead without moving the cursor; a start
// tag that does not parse is left for the reading proper to reject.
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

// Where the child element whose name ends at NameEnd goes: built under Parent
// unless Parent's rules leave it out.
Target ChildTarget(Cursor& C, const Target& Parent, std::string_view Name, char* NameEnd) {
  if (!Parent.Node || !Parent.Rules) return {Parent.Node, nullptr};
  for (const KeepRule& Rule : *Parent.Rules) {
    if (Name == Rule.Name && MeetsCondition(C, NameEnd, Rule)) {
      return {Parent.Node, Rule.Children.empty() ? nullptr : &Rule.Children};
    }
  }
  return {};
}

// Non-element markup is built only where everything is.
pugi::xml_node BuildParent(const Target& Parent) { return Parent.Rules ? pugi::xml_node() : Parent.Node; }

// "<name attributes>" or "<name attributes/>"; p stands on "<". C.Open
// receives the element, built or not.
Tag ReadElement(Cursor& C, const Target& Parent) {
  char* NameStart = C.p + 1;
  char* NameEnd = SkipName(NameStart);
  Target Into = ChildTarget(C, Parent, std::string_view(NameStart, NameEnd - NameStart), NameEnd);
  if (Into.Node) {
    const char Saved = *NameEnd;
    *NameEnd = '\0';
    Into.Node = Into.Node.append_child(NameStart);
    *NameEnd = Saved;
    if (!Into.Node) return Tag::Invalid;  // out of memory
  }
  C.Opened = {Into, NameStart, static_cast<size_t>(NameEnd - NameStart)};
  C.p = NameEnd;
  C.Attributes.clear();
  if (!C.AttributeSet.empty()) C.AttributeSet.clear();
  for (;;) {
    C.p = SkipWhiteSpace(C.p, C.Utf8);
    if (*C.p == '/') {
      if (C.p[1] != '>') return Tag::Invalid;
      C.p += 2;
      return Tag::Element;
    }
    if (*C.p == '>') {
      ++C.p;
      return Tag::Open;
    }
    if (!*C.p || !ReadAttribute(C, Into.Node)) return Tag::Invalid;
  }
}

// Markup between Start and Stop becomes a node holding it unchanged.
Tag ReadDelimited(Cursor& C, pugi::xml_node Parent, pugi::xml_node_type Type,
                  const char* Start, const char* Stop) {
  char* Content = C.p + std::strlen(Start);
  char* End = std::strstr(Content, Stop);
  if (!End) return Tag::Invalid;
  if (Parent) Parent.append_child(Type).set_value(Content, End - Content);
  C.p = End + std::strlen(Stop);
  return Tag::Complete;
}

// "<?...>" or "<!...>" markup that is kept as written, up to the first ">".
// Content that shows the first ">" is not the real end is rejected.
Tag ReadUnknown(Cursor& C, pugi::xml_node Parent) {
  char* Content = C.p + 1;
  char* End = std::strchr(Content, '>');
  if (!End) return Tag::Invalid;
  const std::string_view Value(Content, End - Content);
  if (Value[0] == '?' && (Value.size() < 2 || Value.back() != '?')) return Tag::Invalid;
  if (Value[0] == '!' && Value.find_first_of("<[") != std::string_view::npos) return Tag::Invalid;
  if (Parent) Parent.append_child(pugi::node_pi).set_value(Content, End - Content);
  C.p = End + 1;
  return Tag::Complete;
}

// One pseudo-attribute of the declaration, whose name need only begin with Field.
bool ReadDeclarationField(Cursor& C, std::string& Value) {
  std::string_view Name, Read;
  if (!ReadNameAndValue(C, Name, Read)) return false;
  Value = Read;
  return true;
}

// The encoding a declaration names decides how later references become bytes.
bool NamesUtf8(const std::string& Encoding) {
  return Encoding.empty() || StartsWithNoCase(Encoding.c_str(), "UTF-8") ||
         StartsWithNoCase(Encoding.c_str(), "UTF8");
}

// "<?xml version=... encoding=... standalone=...?>": only these three are
// kept, each from the last pseudo-attribute whose name begins with it, in any
// case. Anything else up to the first ">" is passed over. The first
// declaration decides the encoding, unless a byte-order mark did.
Tag ReadDeclaration(Cursor& C, pugi::xml_node Parent) {
  static const char* const Fields[] = {"version", "encoding", "standalone"};
  std::string Values[3];
  C.p += 5;
  for (;;) {
    if (*C.p == '>') break;
    C.p = SkipWhiteSpace(C.p, C.Utf8);
    int Field = 0;
    while (Field < 3 && !StartsWithNoCase(C.p, Fields[Field])) ++Field;
    if (Field < 3) {
      if (!ReadDeclarationField(C, Values[Field])) return Tag::Invalid;
    } else {
      while (*C.p && *C.p != '>' && !IsWhiteSpace(*C.p)) ++C.p;
    }
    if (!*C.p) return Tag::Invalid;
  }
  ++C.p;
  if (!C.EncodingKnown) {
    C.Utf8 = NamesUtf8(Values[1]);
    C.EncodingKnown = true;
  }
  if (!Parent) return Tag::Declaration;
  pugi::xml_node Declaration = Parent.append_child(pugi::node_declaration);
  for (int Field = 0; Field < 3; ++Field) {
    if (!Values[Field].empty()) Declaration.append_attribute(Fields[Field]).set_value(Values[Field].c_str());
  }
  return Tag::Declaration;
}

bool IsDeclarationStart(const char* p) {
  return StartsWithNoCase(p, "<?xml") && (IsWhiteSpace(p[5]) || p[5] == '?' || p[5] == '>');
}

// One piece of markup at p, which stands on "<" (end tags aside). A
// declaration is markup of the document alone.
Tag ReadMarkup(Cursor& C, const Target& Parent, bool TopLevel) {
  const char* p = C.p;
  if (IsNameStart(p[1])) return ReadElement(C, Parent);
  if (IsDeclarationStart(p)) return TopLevel ? ReadDeclaration(C, BuildParent(Parent)) : Tag::Invalid;
  if (StartsWith(p, "<!--")) {
    return ReadDelimited(C, BuildParent(Parent), pugi::node_comment, "<!--", "-->");
  }
  if (StartsWith(p, "<![CDATA[")) {
    return ReadDelimited(C, BuildParent(Parent), pugi::node_cdata, "<![CDATA[", "]]>");
  }
  if (p[1] == '!' || p[1] == '?') return ReadUnknown(C, BuildParent(Parent));
  return Tag::Invalid;
}

// "</name>" or "</name >" closing Element; p stands on "<".
bool ReadEndTag(Cursor& C, const OpenElement& Element) {
  char* p = C.p + 2;
  // The buffer ends in a NUL, which no name holds, so this stops in time.
  for (size_t i = 0; i < Element.NameLength; ++i, ++p) {
    if (*p != Element.Name[i]) return false;
  }
  p = SkipWhiteSpace(p, C.Utf8);
  if (*p != '>') return false;
  C.p = p + 1;
  return true;
}

bool ReadContentItem(Cursor& C, std::vector<OpenElement>& Open) {
  const Target Parent = Open.back().Into;
  if (*C.p != '<') {
    pugi::xml_node Into = BuildParent(Parent);
    if (!Into) return SkipText(C);
    std::string_view Text;
    if (!ReadText(C, Text)) return false;
    if (!IsBlank(Text)) Into.append_child(pugi::node_pcdata).set_value(Text.data(), Text.size());
    return true;
  }
  if (C.p[1] == '/') {
    if (!ReadEndTag(C, Open.back())) return false;
    Open.pop_back();
    return true;
  }
  const Tag Read = ReadMarkup(C, Parent, false);
  if (Read == Tag::Invalid) return false;
  if ((Read == Tag::Element || Read == Tag::Open) && Open.size() >= MaxXMLDepth) return false;
  if (Read == Tag::Open) Open.push_back(C.Opened);
  return true;
}

bool ParseDocument(char* Buffer, pugi::xml_document& Doc, const std::vector<KeepRule>* Keep) {
  Cursor C{Buffer};
  C.EncodingKnown = StartsWith(Buffer, ByteOrderMark);
  C.Utf8 = C.EncodingKnown;
  const Target TopLevel{Doc, Keep};
  bool Empty = true;
  std::vector<OpenElement> Open;
  for (;;) {
    C.p = SkipWhiteSpace(C.p, C.Utf8);
    if (Open.empty()) {
      if (!*C.p) return !Empty;
      if (*C.p != '<') return false;
      const Tag Read = ReadMarkup(C, TopLevel, true);
      if (Read == Tag::Invalid) return false;
      if (Read == Tag::Open) Open.push_back(C.Opened);
      Empty = false;
    } else {
      if (!*C.p || !ReadContentItem(C, Open)) return false;
    }
  }
}

// CR LF and lone CR become LF, as an XML processor must do before parsing.
void NormaliseLineEnds(char* Text, size_t& Size) {
  char* In = static_cast<char*>(std::memchr(Text, '\r', Size));
  if (!In) return;
  char* const End = Text + Size;
  char* Out = In;
  for (; In < End; ++In) {
    if (*In == '\r') {
      *Out++ = '\n';
      if (In + 1 < End && In[1] == '\n') ++In;
    } else {
      *Out++ = *In;
    }
  }
  *Out = '\0';
  Size = static_cast<size_t>(Out - Text);
}

// Buffers end in this many NUL bytes, so that a look a few bytes ahead never
// leaves them.
constexpr size_t Padding = 8;

// A file that grew after it was measured gets a larger buffer.
std::unique_ptr<char[]> Grow(std::unique_ptr<char[]> Buffer, size_t Size, size_t& Capacity) {
  Capacity *= 2;
  std::unique_ptr<char[]> Larger(new char[Capacity + Padding]);
  std::memcpy(Larger.get(), Buffer.get(), Size);
  return Larger;
}

// Text is NUL-terminated at Text[Size] and is changed in place.
bool LoadBuffer(char* Text, size_t Size, pugi::xml_document& Doc, const std::vector<KeepRule>* Keep) {
  Doc.reset();
  if (Size == 0 || std::memchr(Text, '\0', Size)) return false;
  NormaliseLineEnds(Text, Size);
  bool Parsed = false;
  try {
    Parsed = ParseDocument(Text, Doc, Keep);
  } catch (const std::bad_alloc&) {
    Parsed = false;
  }
  if (!Parsed) Doc.reset();
  return Parsed;
}

// The whole file, NUL-terminated; Size excludes the terminator.
std::unique_ptr<char[]> ReadWholeFile(const std::string& Path, size_t& Size) {
  const int File = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (File < 0) return nullptr;
  struct stat Status;
  std::unique_ptr<char[]> Buffer;
  size_t Capacity = 0;
  Size = 0;
  if (fstat(File, &Status) == 0 && S_ISREG(Status.st_mode)) {
    Capacity = static_cast<size_t>(Status.st_size) + 1;
    Buffer.reset(new char[Capacity + Padding]);
  }
  while (Buffer) {
    if (Size == Capacity) Buffer = Grow(std::move(Buffer), Size, Capacity);
    const ssize_t Read = read(File, Buffer.get() + Size, Capacity - Size);
    if (Read == 0) break;
    if (Read < 0 && errno != EINTR) Buffer.reset();
    if (Read > 0) Size += static_cast<size_t>(Read);
  }
  close(File);
  if (Buffer) std::memset(Buffer.get() + Size, 0, Padding);
  return Buffer;
}

}  // namespace

bool LoadXMLFile(const std::string& Path, pugi::xml_document& Doc, const std::vector<KeepRule>* Keep) {
  size_t Size = 0;
  std::unique_ptr<char[]> Buffer = ReadWholeFile(Path, Size);
  if (!Buffer) {
    Doc.reset();
    return false;
  }
  return LoadBuffer(Buffer.get(), Size, Doc, Keep);
}

bool LoadXMLString(const std::string& Text, pugi::xml_document& Doc, const std::vector<KeepRule>* Keep) {
  std::unique_ptr<char[]> Buffer(new char[Text.size() + Padding]);
  std::memcpy(Buffer.get(), Text.data(), Text.size());
  std::memset(Buffer.get() + Text.size(), 0, Padding);
  return LoadBuffer(Buffer.get(), Text.size(), Doc, Keep);
}
