// xml/load.cpp: a non-recursive XML reader that builds pugixml trees.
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
#include "xml/load.h"

#include "xml/ascii.h"
#include "xml/memory.h"
#include "xml/names.h"
#include "xml/message_text.h"
#include "xml/print.h"
#include "xml/scan.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

namespace {

const char ByteOrderMark[] = "\xEF\xBB\xBF";

// Buffers end in this many NUL bytes, so that a look a few bytes ahead never
// leaves them.
constexpr size_t Padding = ScanOverread;
static_assert(Padding >= 8, "a look ahead of eight bytes stays in the buffer");

// Where markup goes: Node is the element or document being filled; a null
// Node reads and checks without building. Rules, when not null, lists the
// only child elements to build, and nothing else is built there. A PrintDepth
// of 0 or more holds Node's content printed (KeepRule::PrintDepth); without
// Attributes, the attributes of elements built there are only checked.
struct Target {
  pugi::xml_node Node;
  const std::vector<KeepRule>* Rules = nullptr;
  int PrintDepth = -1;
  bool Attributes = true;
};

// An element whose end tag is still to come.
struct OpenElement {
  Target Into;
  const char* Name = nullptr;
  size_t NameLength = 0;
};

// Why the reading stopped, and at which byte.
struct Fault {
  const char* At = nullptr;
  std::string Reason;
  bool OutOfMemory = false;
};

// The attribute names of one element, to find one given twice: searched in
// turn while they are few, then through an open-addressing table, which
// allocates nothing per name.
class NameSet {
 public:
  void Clear() {
    Names_.clear();
    Slots_.clear();
  }

  // False when Name is in the set already.
  bool Add(std::string_view Name) {
    constexpr size_t LinearLimit = 16;
    if (Slots_.empty()) {
      for (std::string_view Known : Names_) {
        if (Known == Name) return false;
      }
      Names_.push_back(Name);
      if (Names_.size() == LinearLimit) Rebuild(4 * LinearLimit);
      return true;
    }
    if (!Insert(Name)) return false;
    Names_.push_back(Name);
    if (2 * Names_.size() > Slots_.size()) Rebuild(2 * Slots_.size());
    return true;
  }

 private:
  static size_t Hash(std::string_view Name) {
    uint64_t Hash = 14695981039346656037u;  // FNV-1a
    for (char c : Name) Hash = (Hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
    return static_cast<size_t>(Hash);
  }

  // Names are never empty, so an empty slot is one without data.
  bool Insert(std::string_view Name) {
    const size_t Mask = Slots_.size() - 1;
    for (size_t Slot = Hash(Name) & Mask;; Slot = (Slot + 1) & Mask) {
      if (!Slots_[Slot].data()) {
        Slots_[Slot] = Name;
        return true;
      }
      if (Slots_[Slot] == Name) return false;
    }
  }

  void Rebuild(size_t Size) {
    Slots_.assign(Size, std::string_view());
    for (std::string_view Known : Names_) Insert(Known);
  }

  std::vector<std::string_view> Names_;
  std::vector<std::string_view> Slots_;  // empty, or a power of two of slots, at most half full
};

// Room to write a condensed text into, grown as needed and never cleared:
// each byte is written before it is read.
class TextRoom {
 public:
  char* AtLeast(size_t Size) {
    if (Size > Size_) {
      Size_ = std::max(Size, 2 * Size_);
      Bytes_.reset(new char[Size_]);
    }
    return Bytes_.get();
  }

 private:
  std::unique_ptr<char[]> Bytes_;
  size_t Size_ = 0;
};

struct Cursor {
  Cursor(char* Buffer, size_t Size, ScanPath Path)
      : Begin(Buffer), End(Buffer + Size), p(Buffer), Scan(ScannerFor(Path)) {}
  const char* const Begin;                   // the buffer's first byte, for locating faults
  const char* const End;                     // its terminating NUL
  char* p;                                   // read head in a NUL-terminated buffer
  const Scanner Scan;                        // block scans for the bytes that matter
  bool Utf8 = false;                         // how character references become bytes
  bool EncodingKnown = false;                // a byte-order mark or a declaration decided it
  std::string Text;                          // scratch for decoded values
  TextRoom Condensed;                        // where condensed texts are written
  NameSet Attributes;                        // names of the element being read
  Fault Failure;                             // set by the step that rejects the input
  ElementPlaces* Places = nullptr;           // where built elements began, when asked
  std::optional<ContentPrinter> Printer;     // for the element held printed, when one is open
};

// Records why the input is rejected; the callers above only pass the false on.
bool Fail(Cursor& C, const char* At, std::string Reason) {
  C.Failure.At = At;
  C.Failure.Reason = std::move(Reason);
  return false;
}

bool FailOutOfMemory(Cursor& C) {
  C.Failure.OutOfMemory = true;
  return Fail(C, C.p, "out of memory");
}

// Byte classes, looked up in one table on the hot paths.
enum : unsigned char {
  WhiteSpace = 1,        // blank, tab, line feed, vertical tab, form feed, carriage return
  NameStart = 2,         // IsXMLNameStartByte
  NameChar = 4,          // IsXMLNameByte
};

constexpr std::array<unsigned char, 256> MakeByteClasses() {
  std::array<unsigned char, 256> Classes{};
  for (int c = 0; c < 256; ++c) {
    const bool Space = c == ' ' || (c >= '\t' && c <= '\r');
    const bool Start = IsXMLNameStartByte(static_cast<unsigned char>(c));
    const bool Name = IsXMLNameByte(static_cast<unsigned char>(c));
    Classes[c] = (Space ? WhiteSpace : 0) | (Start ? NameStart : 0) | (Name ? NameChar : 0);
  }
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

bool StartsWithNoCase(const char* p, const char* Prefix) {
  for (; *Prefix; ++p, ++Prefix) {
    if (!*p || AsciiLower(*p) != AsciiLower(*Prefix)) return false;
  }
  return true;
}

// A name or a piece of markup quoted in a reason, cut short when long, on one line.
std::string Excerpt(const char* p, size_t Length) {
  constexpr size_t Longest = 64;
  if (Length <= Longest) return OneLine(std::string_view(p, Length));
  return OneLine(std::string_view(p, Longest)) + "...";
}

// The 1-based line and byte column of At. CR LF and a lone CR end a line, so
// a place counts the same before and after line ends are normalised.
void Locate(const char* Begin, const char* At, unsigned long& Line, unsigned long& Column) {
  Line = 1;
  const char* LineStart = Begin;
  for (const char* p = Begin; p < At; ++p) {
    if (*p == '\n' || (*p == '\r' && (p + 1 == At || p[1] != '\n'))) {
      ++Line;
      LineStart = p + 1;
    }
  }
  Column = static_cast<unsigned long>(At - LineStart) + 1;
}

std::string PlaceOf(const Cursor& C, const char* At) {
  unsigned long Line, Column;
  Locate(C.Begin, At, Line, Column);
  return "line " + std::to_string(Line) + ", column " + std::to_string(Column);
}

std::string Describe(const Cursor& C, const OpenElement& Element) {
  return "<" + Excerpt(Element.Name, Element.NameLength) + "> (opened at " + PlaceOf(C, Element.Name - 1) + ")";
}

// Input that stops while Element is open; At is where the buffer ends.
bool FailEndsInside(Cursor& C, const OpenElement& Element, const char* At) {
  return Fail(C, At, "the document ends inside " + Describe(C, Element));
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

// The end of the name at p; null when p holds no name.
char* NameEnd(char* p) {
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

bool FailCharacterReference(Cursor& C, const char* At) {
  const char* End = At;
  while (End - At < 16 && *End && *End != ';' && *End != '<') ++End;
  if (*End == ';') ++End;
  return Fail(C, At, "malformed character reference \"" + Excerpt(At, End - At) + "\"");
}

// "&#x41;" or "&#65;" at p. Rejected when malformed or naming no XML character.
bool DecodeCharacterReference(Cursor& C, char*& p, std::string& Out) {
  const int Base = p[2] == 'x' ? 16 : 10;
  char* q = p + (Base == 16 ? 3 : 2);
  unsigned long Code = 0;
  const char* Digits = q;
  for (int Digit; (Digit = DigitValue(*q, Base)) >= 0; ++q) {
    Code = Code * Base + Digit;
    if (Code > 0x10FFFF) return FailCharacterReference(C, p);
  }
  if (q == Digits || *q != ';') return FailCharacterReference(C, p);
  if (Code == 0 || (Code >= 0xD800 && Code <= 0xDFFF)) return FailCharacterReference(C, p);
  if (!C.Utf8 && Code <= 0xFF) {
    Out += static_cast<char>(Code);
  } else {
    AppendUtf8(Code, Out);
  }
  p = q + 1;
  return true;
}

// One "&..." at p. An unknown entity, or an "&" that starts none, stays as written.
bool DecodeEntity(Cursor& C, char*& p, std::string& Out) {
  if (p[1] == '#') return DecodeCharacterReference(C, p, Out);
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

// The first A, B or NUL from p on.
char* FindStop(const Cursor& C, char* p, char A, char B) {
  return const_cast<char*>(C.Scan.FindStop(p, A, B));
}

// The first byte from p on where a text stops or changes: white space, "<",
// "&" or NUL.
char* FindTextStop(const Cursor& C, char* p) { return const_cast<char*>(C.Scan.FindTextStop(p)); }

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
  explicit TerminatedName(std::string_view Name)
      : End_(const_cast<char*>(Name.data() + Name.size())), Saved_(*End_) { *End_ = '\0'; }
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
  if (!AddAttributeName(C, Name)) return Fail(C, Start, "attribute \"" + Excerpt(Name.data(), Name.size()) + "\" given twice");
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
    if (C.Places) C.Places->Record(Into.Node, static_cast<size_t>(Start - C.Begin));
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
Markup ReadDelimited(Cursor& C, pugi::xml_node Parent, pugi::xml_node_type Type, const char* Start,
                     const char* Stop, const char* Unterminated) {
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

// "<!...>" markup other than a comment or CDATA, such as a DOCTYPE, kept as
// written up to the first ">". One holding "<" or "[" goes on past that ">":
// a DOCTYPE's internal subset, whose entity declarations are not supported.
Markup ReadBangMarkup(Cursor& C, pugi::xml_node Parent) {
  char* const Content = C.p + 1;
  char* const End = std::strchr(Content, '>');
  const std::string_view Value(Content, End ? End - Content : std::strlen(Content));
  if (Value.find_first_of("<[") != std::string_view::npos) {
    if (StartsWith(Content, "!DOCTYPE")) {
      return Rejected(Fail(C, C.p, "a DOCTYPE with an internal subset is not supported"));
    }
    return Rejected(Fail(C, C.p, "\"<\" or \"[\" inside \"<!\" markup"));
  }
  if (!End) return Rejected(Fail(C, C.p, "unterminated \"<!\" markup"));
  if (Parent && !AppendValue(C, Parent, pugi::node_pi, Value.data(), Value.size())) return {};
  C.p = End + 1;
  return {Tag::Complete};
}

// The encoding a declaration names decides how later references become bytes.
bool NamesUtf8(const std::string& Encoding) {
  return Encoding.empty() || StartsWithNoCase(Encoding.c_str(), "UTF-8") ||
         StartsWithNoCase(Encoding.c_str(), "UTF8");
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
    return ReadDelimited(C, BuildParent(Parent), pugi::node_cdata, "<![CDATA[", "]]>",
                         "unterminated CDATA section");
  }
  if (p[1] == '?') return ReadProcessingInstruction(C, BuildParent(Parent));
  if (p[1] == '!') return ReadBangMarkup(C, BuildParent(Parent));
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
  C.Printer->Finish(Element);  // memory running out is caught where the load began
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
  if (IsElement && Open.size() >= MaxXMLDepth) {
    return Fail(C, Start, "elements nested deeper than " + std::to_string(MaxXMLDepth) + " levels");
  }
  if (Read.Kind == Tag::StartTag) Open.push_back(Read.Opened);
  return true;
}

// Whether the Length bytes at A and B are the same, eight at a time; for
// the short names of tags, where a call to memcmp costs more than the
// comparison. Both lie in a loader buffer, whose padding lets a word be read
// from any byte up to the terminator.
bool SameBytes(const char* A, const char* B, size_t Length) {
  uint64_t WordA, WordB;
  for (; Length >= 8; A += 8, B += 8, Length -= 8) {
    std::memcpy(&WordA, A, 8);
    std::memcpy(&WordB, B, 8);
    if (WordA != WordB) return false;
  }
  if (Length == 0) return true;
  std::memcpy(&WordA, A, 8);
  std::memcpy(&WordB, B, 8);
  // The first Length bytes in memory are the low ones on a little-endian
  // processor, the high ones on a big-endian one.
  const uint64_t Differ = WordA ^ WordB;
  const unsigned Bits = 8 * static_cast<unsigned>(Length);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return (Differ >> (64 - Bits)) == 0;
#else
  return (Differ << (64 - Bits)) == 0;
#endif
}

// The end of "</name>" at p, closing the element named by the Length bytes
// at Name; null when p holds anything else.
char* PlainEndTagEnd(const Cursor& C, char* p, const char* Name, size_t Length) {
  char* const EndName = p + 2;
  if (p[1] != '/' || static_cast<size_t>(C.End - EndName) < Length || !SameBytes(EndName, Name, Length) ||
      EndName[Length] != '>') {
    return nullptr;
  }
  return EndName + Length + 1;
}

// The end of a plain start tag whose attributes begin at p: attributes with
// distinct names and values without references, then ">" or "/>"; Empty
// says which. Null for any other tag, which the full reading then takes.
char* PlainStartTagEnd(const Cursor& C, char* p, bool& Empty) {
  // Where each attribute name starts and ends; left uninitialised, as
  // clearing them would cost more than reading most tags.
  constexpr size_t MostAttributes = 16;
  const char* NameStarts[MostAttributes];
  size_t NameLengths[MostAttributes];
  size_t Count = 0;
  for (;;) {
    if (*p != '>') p = SkipWhiteSpace(p, C.Utf8);
    if (*p == '>' || (*p == '/' && p[1] == '>')) {
      Empty = *p == '/';
      return p + (Empty ? 2 : 1);
    }
    char* const Name = p;
    char* const NameStop = NameEnd(Name);
    if (!NameStop || Count == MostAttributes) return nullptr;
    const size_t Length = static_cast<size_t>(NameStop - Name);
    for (size_t i = 0; i < Count; ++i) {
      if (NameLengths[i] == Length && SameBytes(NameStarts[i], Name, Length)) return nullptr;
    }
    NameStarts[Count] = Name;
    NameLengths[Count++] = Length;
    p = *NameStop == '=' ? NameStop : SkipWhiteSpace(NameStop, C.Utf8);
    if (*p != '=') return nullptr;
    ++p;
    if (*p != '"' && *p != '\'') p = SkipWhiteSpace(p, C.Utf8);
    const char Quote = *p;
    if (Quote != '"' && Quote != '\'') return nullptr;
    p = FindStop(C, p + 1, Quote, '&');
    if (*p != Quote) return nullptr;
    ++p;
  }
}

// Inside elements that are not built, the common markup is only checked:
// texts without references, plain start tags, and end tags written
// "</name>". This loop takes those on its own, finding each next "<" with a
// block scan. Anything else, including every fault, it leaves where it
// begins for the full reading, so a document loads or fails exactly as
// without it. It returns once the innermost open element is built or none is
// open.
void SkipPlainContent(Cursor& C, std::vector<OpenElement>& Open) {
  // Elements inside one that is not built are not built either: the loop
  // stays inside the outermost of them, at Open[Floor - 1].
  size_t Floor = Open.size();
  while (Floor > 1 && !Open[Floor - 2].Into.Node) --Floor;
  const Target Unbuilt = Open.back().Into;
  size_t Depth = Open.size();
  char* p = C.p;
  while (Depth >= Floor) {
    if (*p != '<') {
      char* const Stop = FindStop(C, p, '<', '&');
      if (*Stop != '<') break;
      p = Stop;
    } else if (p[1] == '/') {
      const OpenElement& Element = Open.back();
      char* const End = PlainEndTagEnd(C, p, Element.Name, Element.NameLength);
      if (!End) break;
      p = End;
      Open.pop_back();
      --Depth;
    } else {
      if (!IsNameStart(p[1]) || Depth >= MaxXMLDepth) break;
      char* const Name = p + 1;
      char* const NameStop = NameEnd(Name);
      bool Empty = false;
      // Most tags have no attributes.
      char* const TagEnd = *NameStop == '>' ? NameStop + 1 : PlainStartTagEnd(C, NameStop, Empty);
      if (!TagEnd) break;
      p = TagEnd;
      if (Empty) continue;
      const size_t NameLength = static_cast<size_t>(NameStop - Name);
      // An element that holds a plain text and nothing else, the commonest
      // kind, is passed over whole, without going on the stack.
      char* const TextEnd = FindStop(C, TagEnd, '<', '&');
      if (*TextEnd == '<') {
        if (char* const End = PlainEndTagEnd(C, TextEnd, Name, NameLength)) {
          p = End;
          continue;
        }
        p = TextEnd;
      }
      Open.push_back({Unbuilt, Name, NameLength});
      ++Depth;
    }
  }
  C.p = p;
}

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

// The first NUL byte in the Size bytes of Text, or null; Text[Size] is the
// terminator. FirstReturn becomes the first carriage return, or null. Most
// files have neither, and one pass over them tells.
const char* FindNul(char* Text, size_t Size, char*& FirstReturn) {
  char* const Stop = strchrnul(Text, '\r');
  if (*Stop == '\0') {
    FirstReturn = nullptr;
    return Stop == Text + Size ? nullptr : Stop;
  }
  FirstReturn = Stop;
  return static_cast<const char*>(std::memchr(Stop, '\0', static_cast<size_t>(Text + Size - Stop)));
}

// CR LF and lone CR become LF, as an XML processor must do before parsing;
// the first CR, if any, is at FirstReturn.
void NormaliseLineEnds(char* Text, size_t& Size, char* FirstReturn) {
  char* In = FirstReturn;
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


LoadResult Loaded() {
  LoadResult Result;
  Result.Loaded = true;
  return Result;
}

LoadResult FailedAt(const char* Begin, const Fault& Failure) {
  if (Failure.OutOfMemory) return FailedLoad(LoadFault::OutOfMemory);
  // Every step that rejects the input records why; the fallback keeps a
  // missed one from reading as a success or pointing nowhere.
  LoadResult Result = FailedLoad(LoadFault::Malformed, Failure.Reason.empty() ? "malformed markup" : Failure.Reason);
  if (Failure.At) Locate(Begin, Failure.At, Result.Line, Result.Column);
  return Result;
}

// Text is NUL-terminated at Text[Size] and is changed in place.
LoadResult LoadBuffer(char* Text, size_t Size, pugi::xml_document& Doc, const std::vector<KeepRule>* Keep,
                      ElementPlaces* Places, ScanPath Scan) {
  Doc.reset();
  if (Places) Places->Clear();
  if (Size == 0) return FailedLoad(LoadFault::Empty);
  char* FirstReturn = nullptr;
  if (const char* Nul = FindNul(Text, Size, FirstReturn)) return FailedAt(Text, {Nul, "a NUL byte"});
  NormaliseLineEnds(Text, Size, FirstReturn);
  Cursor C{Text, Size, Scan};
  C.Places = Places;
  bool Parsed = false;
  try {
    Parsed = ParseDocument(C, Doc, Keep);
    if (Parsed && Places) Places->Locate(Text);
  } catch (const std::bad_alloc&) {
    Parsed = FailOutOfMemory(C);
  }
  if (Parsed) return Loaded();
  if (Places) Places->Clear();
  Doc.reset();
  return FailedAt(Text, C.Failure);
}

LoadResult SystemFailure(int Error) { return FailedLoad(LoadFault::System, "", Error); }

// The most one file may take: a buffer of its size and a tree several times
// larger must fit in the memory the process may use, so that a huge or sparse
// file fails at once instead of filling memory and swap first.
uint64_t LargestFile() {
  uint64_t Memory = static_cast<uint64_t>(sysconf(_SC_PHYS_PAGES)) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  for (int Resource : {RLIMIT_AS, RLIMIT_DATA}) {
    struct rlimit Limit;
    if (getrlimit(Resource, &Limit) == 0 && Limit.rlim_cur != RLIM_INFINITY) {
      Memory = std::min<uint64_t>(Memory, Limit.rlim_cur);
    }
  }
  return Memory / 4;
}

// Reads the open file of Status into Buffer, NUL-terminated, when it is a
// regular file; Size excludes the terminator. A file that grows meanwhile is
// read up to the size it had.
LoadResult ReadRegularFile(int File, const struct stat& Status, ByteBlock& Buffer, size_t& Size) {
  if (!S_ISREG(Status.st_mode)) return FailedLoad(LoadFault::NotRegularFile);
  if (static_cast<uint64_t>(Status.st_size) > LargestFile()) return FailedLoad(LoadFault::TooLarge);
  const size_t Capacity = static_cast<size_t>(Status.st_size);
  Buffer = AllocateBytes(Capacity + Padding);
  if (!Buffer) return FailedLoad(LoadFault::OutOfMemory);
  Size = 0;
  while (Size < Capacity) {
    const ssize_t Read = read(File, Buffer.get() + Size, Capacity - Size);
    if (Read == 0) break;
    if (Read < 0 && errno != EINTR) return SystemFailure(errno);
    if (Read > 0) Size += static_cast<size_t>(Read);
  }
  std::memset(Buffer.get() + Size, 0, Padding);
  return Loaded();
}

LoadResult ReadOpenFile(int File, ByteBlock& Buffer, size_t& Size) {
  struct stat Status;
  if (fstat(File, &Status) != 0) return SystemFailure(errno);
  LoadResult Result = ReadRegularFile(File, Status, Buffer, Size);
  Result.File = {static_cast<uint64_t>(Status.st_dev), static_cast<uint64_t>(Status.st_ino)};
  return Result;
}

}  // namespace

LoadResult LoadXMLFile(const std::string& Path, pugi::xml_document& Doc, const std::vector<KeepRule>* Keep,
                       ElementPlaces* Places) {
  Doc.reset();
  // Non-blocking, so that opening a FIFO or device never waits; only a
  // regular file is read.
  const int File = open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (File < 0) return SystemFailure(errno);
  ByteBlock Buffer;
  size_t Size = 0;
  const LoadResult Read = ReadOpenFile(File, Buffer, Size);
  close(File);
  if (!Read) return Read;
  LoadResult Parsed = LoadBuffer(Buffer.get(), Size, Doc, Keep, Places, ScanPath::Best);
  Parsed.File = Read.File;
  return Parsed;
}

LoadResult LoadXMLString(const std::string& Text, pugi::xml_document& Doc, const std::vector<KeepRule>* Keep,
                         ElementPlaces* Places, ScanPath Scan) {
  ByteBlock Buffer = AllocateBytes(Text.size() + Padding);
  if (!Buffer) {
    Doc.reset();
    return FailedLoad(LoadFault::OutOfMemory);
  }
  std::memcpy(Buffer.get(), Text.data(), Text.size());
  std::memset(Buffer.get() + Text.size(), 0, Padding);
  return LoadBuffer(Buffer.get(), Text.size(), Doc, Keep, Places, Scan);
}

bool LoadResult::IsResourceShortage() const {
  if (Fault == LoadFault::OutOfMemory) return true;
  if (Fault != LoadFault::System) return false;
  return SystemError == EMFILE || SystemError == ENFILE || SystemError == ENOMEM || SystemError == EINTR ||
         SystemError == EAGAIN || SystemError == ENOBUFS;
}

// The reason text of each fault: the words a user reads after the path.
LoadResult FailedLoad(LoadFault Fault, std::string Detail, int SystemError) {
  LoadResult Result;
  Result.Fault = Fault;
  Result.SystemError = SystemError;
  switch (Fault) {
    case LoadFault::System: Result.Reason = std::strerror(SystemError); break;
    case LoadFault::NotRegularFile: Result.Reason = "not a regular file"; break;
    case LoadFault::Empty: Result.Reason = "the file is empty"; break;
    case LoadFault::TooLarge:
    case LoadFault::OutOfMemory: Result.Reason = "out of memory"; break;
    case LoadFault::None:
    case LoadFault::Malformed:
    case LoadFault::Unexpected: Result.Reason = std::move(Detail); break;
  }
  return Result;
}

namespace {

bool ElementBefore(const void* Element, const void* Other) { return std::less<const void*>()(Element, Other); }

}  // namespace

ElementPlaces::Place ElementPlaces::Of(const pugi::xml_node& Element) const {
  const void* Wanted = Element.internal_object();
  const auto Found = std::lower_bound(Places_.begin(), Places_.end(), Wanted, [](const Located& Entry, const void* Key) {
    return ElementBefore(Entry.Element, Key);
  });
  return Found == Places_.end() || Found->Element != Wanted ? Place() : Found->At;
}

// Elements are recorded in document order, so one pass over the buffer,
// line feed to line feed, places them all. Line ends are normalised by now.
void ElementPlaces::Locate(const char* Buffer) {
  Places_.reserve(Offsets_.size());
  unsigned long Line = 1;
  size_t LineStart = 0;
  for (const auto& [Element, Offset] : Offsets_) {
    const char* From = Buffer + LineStart;
    while (const char* LineFeed = static_cast<const char*>(std::memchr(From, '\n', Buffer + Offset - From))) {
      ++Line;
      From = LineFeed + 1;
    }
    LineStart = static_cast<size_t>(From - Buffer);
    Places_.push_back({Element, Place{Line, static_cast<unsigned long>(Offset - LineStart) + 1}});
  }
  std::vector<std::pair<const void*, size_t>>().swap(Offsets_);
  std::sort(Places_.begin(), Places_.end(),
            [](const Located& A, const Located& B) { return ElementBefore(A.Element, B.Element); });
}

void ElementPlaces::Clear() {
  std::vector<std::pair<const void*, size_t>>().swap(Offsets_);
  std::vector<Located>().swap(Places_);
}
