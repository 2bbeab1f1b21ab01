// extract/matches.h: what a lookup by name finds, held in indexes built once per document.
#pragma once

#include "xml/bits.h"
#include "xml/names.h"

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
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

/// Matches by name. The entries are held in the order their names were
/// added; a flat table of eight-byte slots, probed in line, leads to them.
/// Small slots matter: with a hundred thousand names, a table of whole
/// entries spread every probe over megabytes, and the misses in the cache and
/// in the address translation took longer than everything else done per name.
/// The names are views into documents that outlive the index.
class NameIndex {
 public:
  explicit NameIndex(size_t Expected = 0) {
    size_t Size = 8;
    while (Size < 2 * Expected + 2) Size *= 2;
    Slots_.resize(Size);
    Entries_.reserve(Expected);
  }

  /// The entry for Name, added empty when there is none; valid until the
  /// next name is added.
  Matches& operator[](std::string_view Name) {
    if (2 * (Entries_.size() + 1) > Slots_.size()) Rehash(2 * Slots_.size());
    Name = Present(Name);
    const uint64_t Hash = NameHash(Name);
    uint64_t& Found = Locate(Name, Hash);
    if (Found == 0) {
      Entries_.push_back({Name, Matches()});
      Found = SlotFor(Hash, Entries_.size() - 1);
    }
    return Entries_[EntryOf(Found)].Matched;
  }

  /// Adds each node under its name, in turn, as operator[](Name).Add(Node)
  /// would, and returns the number of the entry each went to (Entry). Many
  /// names at once: the slot of each name a few names ahead is fetched into
  /// the cache while this one is added, so that the misses overlap instead
  /// of coming one after the other.
  std::vector<size_t> AddAll(const std::vector<std::pair<std::string_view, pugi::xml_node>>& Named) {
    size_t Size = Slots_.size();
    while (Size < 2 * (Entries_.size() + Named.size()) + 2) Size *= 2;
    if (Size > Slots_.size()) Rehash(Size);
    Entries_.reserve(Entries_.size() + Named.size());
    std::vector<uint64_t> Hashes(Named.size());
    for (size_t i = 0; i < Named.size(); ++i) Hashes[i] = NameHash(Present(Named[i].first));
    constexpr size_t Ahead = 16;
    const size_t Mask = Slots_.size() - 1;
    std::vector<size_t> Numbers(Named.size());
    for (size_t i = 0; i < Named.size(); ++i) {
      if (i + Ahead < Named.size()) PrefetchForReading(&Slots_[Hashes[i + Ahead] & Mask]);
      const std::string_view Name = Present(Named[i].first);
      uint64_t& Found = Locate(Name, Hashes[i]);
      if (Found == 0) {
        Entries_.push_back({Name, Matches()});
        Found = SlotFor(Hashes[i], Entries_.size() - 1);
      }
      Numbers[i] = EntryOf(Found);
      Entries_[Numbers[i]].Matched.Add(Named[i].second);
    }
    return Numbers;
  }

  /// The entry for each of Names, as Find gives them. The slots, entries and
  /// names needed a few names ahead are fetched into the cache meanwhile.
  std::vector<Matches> FindAll(const std::vector<std::string_view>& Names) const {
    std::vector<uint64_t> Hashes(Names.size());
    for (size_t i = 0; i < Names.size(); ++i) Hashes[i] = NameHash(Present(Names[i]));
    const size_t Mask = Slots_.size() - 1;
    std::vector<Matches> Found(Names.size());
    for (size_t i = 0; i < Names.size(); ++i) {
      // Each name's first slot, then the entry it leads to, then that
      // entry's name: mostly where the lookup ends.
      if (i + 16 < Names.size()) PrefetchForReading(&Slots_[Hashes[i + 16] & Mask]);
      if (i + 8 < Names.size()) {
        if (const uint64_t Slot = Slots_[Hashes[i + 8] & Mask]) PrefetchForReading(&Entries_[EntryOf(Slot)]);
      }
      if (i + 4 < Names.size()) {
        if (const uint64_t Slot = Slots_[Hashes[i + 4] & Mask]) PrefetchForReading(Entries_[EntryOf(Slot)].Name.data());
      }
      const uint64_t Slot = Locate(Present(Names[i]), Hashes[i]);
      if (Slot != 0) Found[i] = Entries_[EntryOf(Slot)].Matched;
    }
    return Found;
  }

  /// The entry AddAll numbered Number.
  const Matches& Entry(size_t Number) const { return Entries_[Number].Matched; }

  /// The entry for Name; no match when there is none.
  Matches Find(std::string_view Name) const {
    Name = Present(Name);
    const uint64_t Found = std::as_const(*this).Locate(Name, NameHash(Name));
    return Found == 0 ? Matches() : Entries_[EntryOf(Found)].Matched;
  }

  /// How many names it holds.
  size_t size() const { return Entries_.size(); }

 private:
  struct Held {
    std::string_view Name;
    Matches Matched;
  };

  // A slot is 0 when free; else the upper half of its name's hash, to pass
  // over most other names without reading them, and its entry's number + 1.
  // More than 2^32 - 1 names cannot come up: their nodes alone would take
  // hundreds of gigabytes.
  static uint64_t SlotFor(uint64_t Hash, size_t Number) { return (Hash & ~uint64_t{0xFFFFFFFF}) | (Number + 1); }
  static size_t EntryOf(uint64_t Slot) { return static_cast<size_t>(Slot & 0xFFFFFFFF) - 1; }

  static std::string_view Present(std::string_view Name) { return Name.data() ? Name : std::string_view(""); }

  // The slot leading to Name, else the free one where it belongs. The table
  // is at most half full, so a free slot is always met.
  const uint64_t& Locate(std::string_view Name, uint64_t Hash) const {
    const size_t Mask = Slots_.size() - 1;
    const uint64_t Upper = Hash & ~uint64_t{0xFFFFFFFF};
    for (size_t i = Hash & Mask;; i = (i + 1) & Mask) {
      const uint64_t& Slot = Slots_[i];
      if (Slot == 0 || ((Slot & ~uint64_t{0xFFFFFFFF}) == Upper && Entries_[EntryOf(Slot)].Name == Name)) return Slot;
    }
  }
  uint64_t& Locate(std::string_view Name, uint64_t Hash) {
    return const_cast<uint64_t&>(std::as_const(*this).Locate(Name, Hash));
  }

  void Rehash(size_t Size) {
    Slots_.assign(Size, 0);
    for (size_t Number = 0; Number < Entries_.size(); ++Number) {
      const uint64_t Hash = NameHash(Entries_[Number].Name);
      Locate(Entries_[Number].Name, Hash) = SlotFor(Hash, Number);
    }
  }

  std::vector<uint64_t> Slots_;
  std::vector<Held> Entries_;
};
