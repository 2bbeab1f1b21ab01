// tests/unit/extract/copies_test.cpp: copies held printed print as deep copies do.
#include "extract/copies.h"
#include "xml/load.h"
#include "xml/print.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every kind of node but a text, nested and alone, with bytes to escape and
// bytes above 0x7F; an element with one text prints on one line.
constexpr char Source[] =
    "<R><E a=\"1\" b='\"&lt;'>t<![CDATA[<d>]]><F/><!-- c --><?pi x?>\xC3\xA9\xFF</E><One>text</One><Empty/>"
    "<!-- alone --><?alone?><Deep><A><B><C>1</C><C x=\"2\"/></B></A></Deep></R>";

// The source's children, as nodes to copy: elements, a comment, a processing instruction.
std::vector<pugi::xml_node> NodesOf(const pugi::xml_document& Doc) {
  std::vector<pugi::xml_node> Nodes;
  for (pugi::xml_node Node : Doc.document_element().children()) Nodes.push_back(Node);
  return Nodes;
}

// Element at Depth in a document of its own, under a chain of parents.
pugi::xml_node ElementAt(pugi::xml_document& Doc, unsigned Depth) {
  pugi::xml_node Element = Doc.append_child("Top");
  for (unsigned i = 0; i < Depth; ++i) Element = Element.append_child(("L" + std::to_string(i)).c_str());
  Element.append_attribute("k") = "v";
  return Element;
}

TEST(ChildCopies, PrintAsDeepCopiesAtEveryDepth) {
  pugi::xml_document SourceDoc;
  ASSERT_TRUE(LoadXMLString(Source, SourceDoc));
  const std::vector<pugi::xml_node> Nodes = NodesOf(SourceDoc);
  for (unsigned Depth : {0u, 1u, 2u, 4u}) {
    for (size_t Count : {size_t{0}, size_t{1}, size_t{2}, Nodes.size(), 3 * Nodes.size()}) {
      for (size_t First = 0; First < Nodes.size(); ++First) {
        pugi::xml_document Want, Printed, Trees;
        pugi::xml_node WantElement = ElementAt(Want, Depth);
        ChildCopies PrintedCopies(ElementAt(Printed, Depth), false);
        const pugi::xml_node TreeElement = ElementAt(Trees, Depth);
        ChildCopies TreeCopies(TreeElement, true);
        for (size_t i = 0; i < Count; ++i) {
          const pugi::xml_node Node = Nodes[(First + i) % Nodes.size()];
          WantElement.append_copy(Node);
          PrintedCopies.Add(Node);
          TreeCopies.Add(Node);
        }
        PrintedCopies.Finish();
        TreeCopies.Finish();
        const std::string Expected = PrintXMLDocument(Want);
        EXPECT_EQ(Expected, PrintXMLDocument(Printed)) << "depth " << Depth << ", " << Count << " from " << First;
        EXPECT_EQ(Expected, PrintXMLDocument(Trees)) << "depth " << Depth << ", " << Count << " from " << First;
        // Trees are what a dump shows: the copies stay nodes.
        EXPECT_EQ(Count, static_cast<size_t>(std::distance(TreeElement.begin(), TreeElement.end())));
      }
    }
  }
}

}  // namespace
