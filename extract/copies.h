// extract/copies.h: copies of nodes appended to an element of the aggregate.
#pragma once

#include "xml/print.h"

#include <pugixml.hpp>

#include <optional>

/// Appends copies of nodes to an empty element, in order. As trees when the
/// aggregate is to be dumped; otherwise held printed (ContentPrinter), so that
/// a copy costs its printed text instead of a tree that is printed again when
/// the aggregate is saved.
class ChildCopies {
 public:
  ChildCopies(pugi::xml_node Element, bool AsTrees);

  /// Node is an element, or any node but a text.
  void Add(const pugi::xml_node& Node);

  /// Once the last copy is added. Throws std::bad_alloc when the copies
  /// cannot be held.
  void Finish();

 private:
  pugi::xml_node Element_;
  std::optional<ContentPrinter> Printer_;  // none for trees
};
