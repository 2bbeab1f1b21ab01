// xml/load.cpp: a non-recursive XML reader that builds pugixml trees.
//
// It reads what the classic TinyXML 2.6 loader reads, the same way, with three
// differences where TinyXML loses or misreads data: broken input that TinyXML
// guesses at (an unquoted attribute value, text outside any element, a stray
// "<", unterminated markup, a NUL byte) is rejected; an unknown entity keeps
// its "&"; a character reference above 0xFF in a file read byte by byte becomes
// its UTF-8 bytes instead of its low byte. Bytes are never converted.
#include "xml/load.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

const char ByteOrderMark[] = "\xEF\xBB\xBF";

struct Cursor {
  char* p;                                   // read head in a NUL-terminated buffer
  bool Utf8 = false;                         // how character references become bytes
  std::string Text;                          // scratch for decoded values
  std::vector<std::string_view> Attributes;  // names of the element being read
  std::unordered_set<std::string_view> AttributeSet;
  pugi::xml_node Last;                       // the node the last markup made
};

// Byte classes, looked up in one table on the hot paths.
enum : unsigned char {
  WhiteSpace = 1,        // blank, tab, line feed, vertical tab, form feed, carriage return
  NameStart = 2,         // letters, "_", and bytes from 0x7F up, so names may hold any non-ASCII bytes
  NameChar = 4,          // NameStart, digits, "-", ".", ":"
  TextStop = 8,          // where a text stops or changes: white space, "<", "&", NUL
  DoubleQuotedStop = 16, // where a value in double quotes stops or changes: '"', "&", NUL
  SingleQuotedStop = 32, // likewise in apostrophes
};

constexpr std::array<unsigned char, 256> MakeByteClasses() {
  std::array<unsigned char, 256> Classes{};
  for (int c = 0; c < 256; ++c) {
    const bool Space = c == ' ' || (c >= '\t' && c <= '\r');
    const bool Start = c >= 0x7F || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    const bool Name = Start || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
    Classes[c] = (Space ? WhiteSpace | TextStop : 0) | (Start ? NameStart : 0) | (Name ? NameChar : 0);
  }
  for (int c : {0, int('<'), int('&')}) Classes[c] |= TextStop;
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

bool StartsWithNoCase(const char* p, const char* Prefix) {
  for (; *Prefix; ++p, ++Prefix) {
    const unsigned char a = static_cast<unsigned char>(*p);
    const unsigned char b = static_cast<unsigned char>(*Prefix);
    if (!a || std::tolower(a) != std::tolower(b)) return false;
  }
  return true;
}

// In a UTF-8 document, byte-order marks and the non-characters U+FFFE and
// U+FFFF count as white space wherever white space is skipped.
char* SkipWhiteSpace(char* p, bool Utf8) {
  for (;;) {
    if (IsWhiteSpace(*p)) {
      ++p;
    } else if (Utf8 && p[0] == '\xEF' &&
               ((p[1] == '\xBB' && p[2] == '\xBF') ||
                (p[1] == '\xBF' && (p[2] == '\xBE' || p[2] == '\xBF')))) {
      p += 3;
    } else {
      return p;
    }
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

// name = "value" or name = 'value'; p stands on the name.
bool ReadAttribute(Cursor& C, pugi::xml_node Element) {
  char* NameStart = C.p;
  char* NameEnd = SkipName(NameStart);
  if (!NameEnd) return false;
  char* p = SkipWhiteSpace(NameEnd, C.Utf8);
  if (*p != '=') return false;
  p = SkipWhiteSpace(p + 1, C.Utf8);
  if (*p != '"' && *p != '\'') return false;
  C.p = p + 1;
  std::string_view Value;
  if (!ReadAttributeValue(C, *p, Value)) return false;
  if (!AddAttributeName(C, std::string_view(NameStart, NameEnd - NameStart))) return false;
  const char Saved = *NameEnd;
  *NameEnd = '\0';
  pugi::xml_attribute Attribute = Element.append_attribute(NameStart);
  *NameEnd = Saved;
  Attribute.set_value(Value.data(), Value.size());
  return true;
}

enum class Tag { Invalid, Complete, Element, Open, Declaration };

// "<name attributes>" or "<name attributes/>"; p stands on "<".
Tag ReadElement(Cursor& C, pugi::xml_node Parent) {
  char* NameStart = C.p + 1;
  char* NameEnd = SkipName(NameStart);
  const char Saved = *NameEnd;
  *NameEnd = '\0';
  pugi::xml_node Element = Parent.append_child(NameStart);
  *NameEnd = Saved;
  C.Last = Element;
  C.p = NameEnd;
  C.Attributes.clear();
  C.AttributeSet.clear();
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
    if (!*C.p || !ReadAttribute(C, Element)) return Tag::Invalid;
  }
}

// Markup between Start and Stop becomes a node holding it unchanged.
Tag ReadDelimited(Cursor& C, pugi::xml_node Parent, pugi::xml_node_type Type,
                  const char* Start, const char* Stop) {
  char* Content = C.p + std::strlen(Start);
  char* End = std::strstr(Content, Stop);
  if (!End) return Tag::Invalid;
  C.Last = Parent.append_child(Type);
  C.Last.set_value(Content, End - Content);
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
  C.Last = Parent.append_child(pugi::node_pi);
  C.Last.set_value(Content, End - Content);
  C.p = End + 1;
  return Tag::Complete;
}

// One pseudo-attribute of the declaration, whose name need only begin with Field.
bool ReadDeclarationField(Cursor& C, std::string& Value) {
  char* NameEnd = SkipName(C.p);
  if (!NameEnd) return false;
  char* p = SkipWhiteSpace(NameEnd, C.Utf8);
  if (*p != '=') return false;
  p = SkipWhiteSpace(p + 1, C.Utf8);
  if (*p != '"' && *p != '\'') return false;
  C.p = p + 1;
  std::string_view Read;
  if (!ReadAttributeValue(C, *p, Read)) return false;
  Value = Read;
  return true;
}

// "<?xml version=... encoding=... standalone=...?>": only these three are
// kept, each from the last pseudo-attribute whose name begins with it, in any
// case. Anything else up to the first ">" is passed over.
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
  C.Last = Parent.append_child(pugi::node_declaration);
  for (int Field = 0; Field < 3; ++Field) {
    if (!Values[Field].empty()) {
      C.Last.append_attribute(Fields[Field]).set_value(Values[Field].c_str());
    }
  }
  return Tag::Declaration;
}

bool IsDeclarationStart(const char* p) {
  return StartsWithNoCase(p, "<?xml") && (IsWhiteSpace(p[5]) || p[5] == '?' || p[5] == '>');
}

// One piece of markup at p, which stands on "<" (end tags aside). A
// declaration is markup of the document alone.
Tag ReadMarkup(Cursor& C, pugi::xml_node Parent) {
  const char* p = C.p;
  if (IsNameStart(p[1])) return ReadElement(C, Parent);
  if (IsDeclarationStart(p)) {
    return Parent.type() == pugi::node_document ? ReadDeclaration(C, Parent) : Tag::Invalid;
  }
  if (StartsWith(p, "<!--")) return ReadDelimited(C, Parent, pugi::node_comment, "<!--", "-->");
  if (StartsWith(p, "<![CDATA[")) {
    return ReadDelimited(C, Parent, pugi::node_cdata, "<![CDATA[", "]]>");
  }
  if (p[1] == '!' || p[1] == '?') return ReadUnknown(C, Parent);
  return Tag::Invalid;
}

// "</name>" or "</name >" closing Element; p stands on "<".
bool ReadEndTag(Cursor& C, pugi::xml_node Element) {
  const char* Name = Element.name();
  const size_t Length = std::strlen(Name);
  if (std::strncmp(C.p + 2, Name, Length) != 0) return false;
  char* p = SkipWhiteSpace(C.p + 2 + Length, C.Utf8);
  if (*p != '>') return false;
  C.p = p + 1;
  return true;
}

// The encoding a declaration names decides how later references become bytes.
bool NamesUtf8(const pugi::xml_node& Declaration) {
  const char* Encoding = Declaration.attribute("encoding").value();
  return !*Encoding || StartsWithNoCase(Encoding, "UTF-8") || StartsWithNoCase(Encoding, "UTF8");
}

bool ReadContentItem(Cursor& C, std::vector<pugi::xml_node>& Open) {
  pugi::xml_node Parent = Open.back();
  if (*C.p != '<') {
    std::string_view Text;
    if (!ReadText(C, Text)) return false;
    if (!IsBlank(Text)) Parent.append_child(pugi::node_pcdata).set_value(Text.data(), Text.size());
    return true;
  }
  if (C.p[1] == '/') {
    if (!ReadEndTag(C, Parent)) return false;
    Open.pop_back();
    return true;
  }
  const Tag Read = ReadMarkup(C, Parent);
  if (Read == Tag::Invalid) return false;
  if ((Read == Tag::Element || Read == Tag::Open) && Open.size() >= MaxXMLDepth) return false;
  if (Read == Tag::Open) Open.push_back(C.Last);
  return true;
}

bool ReadTopLevelItem(Cursor& C, pugi::xml_document& Doc, bool& EncodingKnown,
                      std::vector<pugi::xml_node>& Open) {
  if (*C.p != '<') return false;
  const Tag Read = ReadMarkup(C, Doc);
  if (Read == Tag::Invalid) return false;
  if (Read == Tag::Open) Open.push_back(C.Last);
  if (Read == Tag::Declaration && !EncodingKnown) {
    C.Utf8 = NamesUtf8(C.Last);
    EncodingKnown = true;
  }
  return true;
}

bool ParseDocument(char* Buffer, pugi::xml_document& Doc) {
  Cursor C{Buffer, false, {}, {}, {}, {}};
  bool EncodingKnown = StartsWith(Buffer, ByteOrderMark);
  C.Utf8 = EncodingKnown;
  std::vector<pugi::xml_node> Open;
  for (;;) {
    C.p = SkipWhiteSpace(C.p, C.Utf8);
    if (Open.empty()) {
      if (!*C.p) return Doc.first_child();
      if (!ReadTopLevelItem(C, Doc, EncodingKnown, Open)) return false;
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

// A file that grew after it was measured gets a larger buffer.
std::unique_ptr<char[]> Grow(std::unique_ptr<char[]> Buffer, size_t Size, size_t& Capacity) {
  Capacity *= 2;
  std::unique_ptr<char[]> Larger(new char[Capacity + 1]);
  std::memcpy(Larger.get(), Buffer.get(), Size);
  return Larger;
}

// Text is NUL-terminated at Text[Size] and is changed in place.
bool LoadBuffer(char* Text, size_t Size, pugi::xml_document& Doc) {
  Doc.reset();
  if (Size == 0 || std::memchr(Text, '\0', Size)) return false;
  NormaliseLineEnds(Text, Size);
  if (ParseDocument(Text, Doc)) return true;
  Doc.reset();
  return false;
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
    Buffer.reset(new char[Capacity + 1]);
  }
  while (Buffer) {
    if (Size == Capacity) Buffer = Grow(std::move(Buffer), Size, Capacity);
    const ssize_t Read = read(File, Buffer.get() + Size, Capacity - Size);
    if (Read == 0) break;
    if (Read < 0 && errno != EINTR) Buffer.reset();
    if (Read > 0) Size += static_cast<size_t>(Read);
  }
  close(File);
  if (Buffer) Buffer[Size] = '\0';
  return Buffer;
}

}  // namespace

bool LoadXMLFile(const std::string& Path, pugi::xml_document& Doc) {
  size_t Size = 0;
  std::unique_ptr<char[]> Buffer = ReadWholeFile(Path, Size);
  if (!Buffer) {
    Doc.reset();
    return false;
  }
  return LoadBuffer(Buffer.get(), Size, Doc);
}

bool LoadXMLString(const std::string& Text, pugi::xml_document& Doc) {
  std::unique_ptr<char[]> Buffer(new char[Text.size() + 1]);
  std::memcpy(Buffer.get(), Text.c_str(), Text.size() + 1);
  return LoadBuffer(Buffer.get(), Text.size(), Doc);
}
