// extract/matches.h: what a lookup by name finds, held in indexes built once per document.
#pragma once

#include <pugixml.hpp>

#include <cstddef>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

/// How many nodes a lookup matches, and the first of them in document order:
/// all the callers use of a node set. Nodes are added in document order.
struct Matches {
  size_t Count = 0;
  pugi::xml_node First;

  void Add(pugi::xml_node Node) {
    if (Count++ == 0) First = Node;
  }
};

/// Matches by name, in one flat table probed in line: no allocation per name,
/// which made a table of nodes slow for a hundred thousand names. The names
/// are views into documents that outlive the index.
class NameIndex {
 public:
  explicit NameIndex(size_t Expected = 0) {
    size_t Size = 8;
    while (Size < 2 * Expected + 2) Size *= 2;
    Slots_.resize(Size);
  }

  /// The entry for Name, added empty when there is none.
  Matches& operator[](std::string_view Name) {
    if (2 * (Used_ + 1) > Slots_.size()) Rehash(2 * Slots_.size());
    Slot& Found = Locate(Present(Name));
    if (!Found.Name.data()) {
      Found.Name = Present(Name);
      ++Used_;
    }
    return Found.Matched;
  }

  /// The entry for Name; no match when there is none.
  Matches Find(std::string_view Name) const {
    const Slot& Found = Locate(Present(Name));
    return Found.Name.data() ? Found.Matched : Matches();
  }

  /// How many names it holds.
  size_t size() const { return Used_; }

 private:
  // A slot whose name has no data is free: every name held has data, the
  // empty one too.
  struct Slot {
    std::string_view Name;
    Matches Matched;
  };

  static std::string_view Present(std::string_view Name) { return Name.data() ? Name : std::string_view(""); }

  // The slot holding Name, else the free one where it belongs. The table is
  // at most half full, so a free slot is always met.
  const Slot& Locate(std::string_view Name) const {
    const size_t Mask = Slots_.size() - 1;
    for (size_t i = std::hash<std::string_view>()(Name) & Mask;; i = (i + 1) & Mask) {
      const Slot& Candidate = Slots_[i];
      if (!Candidate.Name.data() || Candidate.Name == Name) return Candidate;
    }
  }
  Slot& Locate(std::string_view Name) { return const_cast<Slot&>(std::as_const(*this).Locate(Name)); }

  void Rehash(size_t Size) {
    std::vector<Slot> Old(Size);
    Old.swap(Slots_);
    for (const Slot& Held : Old) {
      if (Held.Name.data()) Locate(Held.Name) = Held;
    }
  }

  std::vector<Slot> Slots_;
  size_t Used_ = 0;
};
