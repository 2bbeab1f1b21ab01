// dump/tiny_xml_dump.cpp: the tree dump. Everything is printed with the C
// library's formatted output, one call per piece, names and texts unescaped;
// on a thread that holds its dump, the same bytes are kept instead.
#include "dump/tiny_xml_dump.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Where this thread's dump goes: standard output, or the text a DeferredDump holds.
thread_local std::string* HeldDump = nullptr;

// printf, or the same bytes appended to the text held.
void PrintPiece(const char* Format, ...) __attribute__((format(printf, 1, 2)));
void PrintPiece(const char* Format, ...) {
  va_list Arguments;
  va_start(Arguments, Format);
  if (!HeldDump) {
    std::vprintf(Format, Arguments);
    va_end(Arguments);
    return;
  }
  va_list Measuring;
  va_copy(Measuring, Arguments);
  const int Needed = std::vsnprintf(nullptr, 0, Format, Measuring);
  va_end(Measuring);
  if (Needed > 0) {
    const size_t Start = HeldDump->size();
    HeldDump->resize(Start + static_cast<size_t>(Needed) + 1);
    std::vsnprintf(&(*HeldDump)[Start], static_cast<size_t>(Needed) + 1, Format, Arguments);
    HeldDump->resize(Start + static_cast<size_t>(Needed));
  }
  va_end(Arguments);
}

// The node kinds the listing names, numbered as the listing's readers know them.
enum NodeKind { Document = 0, Element = 1, Comment = 2, Unknown = 3, Text = 4, Declaration = 5, Other = 6 };

NodeKind KindOf(const pugi::xml_node& Node) {
  switch (Node.type()) {
    case pugi::node_document:
      return Document;
    case pugi::node_element:
      return Element;
    case pugi::node_comment:
      return Comment;
    case pugi::node_pi:
      return Unknown;  // markup the loader keeps as written
    case pugi::node_pcdata:
    case pugi::node_cdata:
      return Text;
    case pugi::node_declaration:
      return Declaration;
    default:
      return Other;
  }
}

const char* TailOf(const char* pINDENT, unsigned& LENGTH, unsigned numIndents) {
  if (LENGTH == 0) LENGTH = static_cast<unsigned>(std::strlen(pINDENT));
  unsigned n = numIndents * NUM_INDENTS_PER_SPACE;
  if (n > LENGTH) n = LENGTH;
  return pINDENT + LENGTH - n;
}

void PrintElementLines(const pugi::xml_node& pParent, unsigned indent) {
  PrintPiece("Element [%s]", pParent.name());
  const int num = dump_attribs_to_stdout(pParent, indent + 1);
  if (num == 0) {
    PrintPiece(" (No attributes)");
  } else if (num == 1) {
    PrintPiece("%s1 attribute", getIndentAlt(indent));
  } else {
    PrintPiece("%s%d attributes", getIndentAlt(indent), num);
  }
}

// One node's line (an element's attribute lines with it), without its children.
void PrintNodeLine(const pugi::xml_node& pNode, unsigned indent) {
  PrintPiece("%s", getIndent(indent));
  switch (KindOf(pNode)) {
    case Document:
      PrintPiece("Document");
      break;
    case Element:
      PrintElementLines(pNode, indent);
      break;
    case Comment:
      PrintPiece("Comment: [%s]", pNode.value());
      break;
    case Unknown:
      PrintPiece("Unknown");
      break;
    case Text:
      PrintPiece("Text: [%s]", pNode.value());
      break;
    case Declaration:
      PrintPiece("Declaration");
      break;
    case Other:
      break;
  }
  PrintPiece("\n");
}

}  // namespace

DeferredDump::DeferredDump() : Previous_(HeldDump) { HeldDump = &Text_; }

DeferredDump::~DeferredDump() { HeldDump = Previous_; }

const char* getIndent(unsigned int numIndents) {
  static const char* pINDENT = "                                      + ";
  static unsigned LENGTH = 0;
  return TailOf(pINDENT, LENGTH, numIndents);
}

const char* getIndentAlt(unsigned int numIndents) {
  static const char* pINDENT = "                                        ";
  static unsigned LENGTH = 0;
  return TailOf(pINDENT, LENGTH, numIndents);
}

int dump_attribs_to_stdout(const pugi::xml_node& pElement, unsigned int indent) {
  if (!pElement) return 0;
  int i = 0;
  const char* pIndent = getIndent(indent);
  PrintPiece("\n");
  for (const pugi::xml_attribute& pAttrib : pElement.attributes()) {
    PrintPiece("%s%s: value=[%s]", pIndent, pAttrib.name(), pAttrib.value());
    int ival = 0;
    double dval = 0;
    if (std::sscanf(pAttrib.value(), "%d", &ival) == 1) PrintPiece(" int=%d", ival);
    if (std::sscanf(pAttrib.value(), "%lf", &dval) == 1) PrintPiece(" d=%1.1f", dval);
    PrintPiece("\n");
    ++i;
  }
  return i;
}

void dump_to_stdout(const pugi::xml_node& pParent, unsigned int indent) {
  if (!pParent) return;
  // Node by node in document order, through the tree's own links rather than
  // by recursion, so that no depth of nesting can run the stack out.
  pugi::xml_node pNode = pParent;
  for (;;) {
    PrintNodeLine(pNode, indent);
    if (pNode.first_child()) {
      pNode = pNode.first_child();
      ++indent;
      continue;
    }
    while (pNode != pParent && !pNode.next_sibling()) {
      pNode = pNode.parent();
      --indent;
    }
    if (pNode == pParent) return;
    pNode = pNode.next_sibling();
  }
}
