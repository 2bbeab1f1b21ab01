// extract/copies.cpp: copies of nodes appended to an element of the aggregate.
#include "extract/copies.h"

namespace {

// How deep Element prints: the top-level elements at 0.
unsigned DepthOf(const pugi::xml_node& Element) {
  unsigned Depth = 0;
  for (pugi::xml_node Parent = Element.parent(); Parent && Parent.type() != pugi::node_document;
       Parent = Parent.parent()) {
    ++Depth;
  }
  return Depth;
}

}  // namespace

ChildCopies::ChildCopies(pugi::xml_node Element, bool AsTrees) : Element_(Element) {
  if (!AsTrees) Printer_.emplace(DepthOf(Element));
}

void ChildCopies::Add(const pugi::xml_node& Node) {
  if (Printer_) {
    Printer_->Print(Node);
  } else {
    Element_.append_copy(Node);
  }
}

void ChildCopies::Finish() {
  if (Printer_) Printer_->Finish(Element_);
}
