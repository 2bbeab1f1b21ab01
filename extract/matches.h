// extract/matches.h: what a lookup by name finds, held in indexes built once per document.
#pragma once

#include <pugixml.hpp>

#include <cstddef>

/// How many nodes a lookup matches, and the first of them in document order:
/// all the callers use of a node set. Nodes are added in document order.
struct Matches {
  size_t Count = 0;
  pugi::xml_node First;

  void Add(pugi::xml_node Node) {
    if (Count++ == 0) First = Node;
  }
};

/// The entry Index holds for Key; no match when there is none.
template <typename Index, typename Key>
Matches FindMatches(const Index& Names, const Key& Name) {
  const auto Found = Names.find(Name);
  return Found == Names.end() ? Matches() : Found->second;
}
