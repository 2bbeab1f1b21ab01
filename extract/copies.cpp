// extract/copies.cpp: copies of nodes appended to an element of the aggregate.
#include "extract/copies.h"

ChildCopies::ChildCopies(pugi::xml_node Element, bool AsTrees) : Element_(Element) {
  if (!AsTrees) Printer_.emplace(PrintDepthOf(Element));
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
