// dump/tiny_xml_dump.cpp: the tree dump. Everything is printed with the C
// library's formatted output, one call per piece, names and texts unescaped.
#include "dump/tiny_xml_dump.h"

#include <cstdio>
#include <cstring>

namespace {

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
  std::printf("Element [%s]", pParent.name());
  const int num = dump_attribs_to_stdout(pParent, indent + 1);
  if (num == 0) {
    std::printf(" (No attributes)");
  } else if (num == 1) {
    std::printf("%s1 attribute", getIndentAlt(indent));
  } else {
    std::printf("%s%d attributes", getIndentAlt(indent), num);
  }
}

// One node's line (an element's attribute lines with it), without its children.
void PrintNodeLine(const pugi::xml_node& pNode, unsigned indent) {
  std::printf("%s", getIndent(indent));
  switch (KindOf(pNode)) {
    case Document:
      std::printf("Document");
      break;
    case Element:
      PrintElementLines(pNode, indent);
      break;
    case Comment:
      std::printf("Comment: [%s]", pNode.value());
      break;
    case Unknown:
      std::printf("Unknown");
      break;
    case Text:
      std::printf("Text: [%s]", pNode.value());
      break;
    case Declaration:
      std::printf("Declaration");
      break;
    case Other:
      break;
  }
  std::printf("\n");
}

}  // namespace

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
  std::printf("\n");
  for (const pugi::xml_attribute& pAttrib : pElement.attributes()) {
    std::printf("%s%s: value=[%s]", pIndent, pAttrib.name(), pAttrib.value());
    int ival = 0;
    double dval = 0;
    if (std::sscanf(pAttrib.value(), "%d", &ival) == 1) std::printf(" int=%d", ival);
    if (std::sscanf(pAttrib.value(), "%lf", &dval) == 1) std::printf(" d=%1.1f", dval);
    std::printf("\n");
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
