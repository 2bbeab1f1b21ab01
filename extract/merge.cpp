// extract/merge.cpp: section cloning and the merge file.
#include "extract/merge.h"
#include "extract/logging.h"

#include "dump/tiny_xml_dump.h"
#include "extract/copies.h"
#include "extract/key_lookup.h"
#include "extract/matches.h"
#include "xml/names.h"
#include "xml/xpath.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

constexpr std::array<bool, 256> MakePlainNameBytes() {
  std::array<bool, 256> Plain{};
  for (int c = 0; c < 256; ++c) Plain[c] = IsXMLNameByte(static_cast<unsigned char>(c)) && c != ':' && c != 0x7F;
  return Plain;
}

constexpr std::array<bool, 256> PlainNameBytes = MakePlainNameBytes();

}  // namespace

// An XML name is an XPath name test, but for ":", which XPath reads as a
// namespace prefix, and byte 0x7F, which XPath takes for no name byte. Any
// other name is left to the XPath parser to decide.
bool IsPlainName(std::string_view Name) {
  if (Name.empty() || !IsXMLNameStartByte(static_cast<unsigned char>(Name[0]))) return false;
  return std::all_of(Name.begin(), Name.end(), [](char c) { return PlainNameBytes[static_cast<unsigned char>(c)]; });
}

namespace {

void CloneFirst(const Matches& Found, ChildCopies& Copies, const ExtractOptions& Options) {
  if (Found.Count == 0) return;
  if (Options.Dump) dump_to_stdout(Found.First, 0);
  Copies.Add(Found.First);
}

// The top-level elements after First by name: "/" + name selects exactly
// these. Built once, so that looking every section up by its name stays
// linear however many sections the merge file has. The names point into the
// document. Each element's own entry is kept, so that no name is looked up
// again.
struct TopLevelIndex {
  std::vector<std::pair<std::string_view, pugi::xml_node>> Elements;  // with their names
  NameIndex Index;
  std::vector<size_t> EntryOf;  // for each of Elements
};

TopLevelIndex IndexTopLevelElements(const pugi::xml_node& First) {
  TopLevelIndex Indexed;
  for (pugi::xml_node Element = First; Element; Element = Element.next_sibling()) {
    if (Element.type() == pugi::node_element) Indexed.Elements.emplace_back(Element.name(), Element);
  }
  Indexed.EntryOf = Indexed.Index.AddAll(Indexed.Elements);
  return Indexed;
}

// A name that is no XPath name test ("/" + name does not parse) selects nothing.
Matches LookUpSection(const Matches& Named, std::string_view Name, const std::string& XPath) {
  if (!IsPlainName(Name) && !IsValidXPath(XPath)) return {};
  return Named;
}

}  // namespace

namespace {

Matches FindSection(const pugi::xml_node& ParentDocumentElement, const std::string& XPath) {
  const pugi::xpath_node_set Nodes = SelectNodes(ParentDocumentElement, XPath);
  Matches Found;
  Found.Count = Nodes.size();
  if (!Nodes.empty()) Found.First = Nodes.first().node();
  return Found;
}

// Appends to Into a copy of Source's children, each child of Source freed
// once it is copied. Elements are taken level by level, so that even one
// huge child is never held twice, and entered and left through the trees'
// own links rather than by recursion, so that no depth of nesting can run the
// stack out.
void MoveChildren(pugi::xml_node Source, pugi::xml_node Into) {
  pugi::xml_node From = Source;  // the element being emptied
  pugi::xml_node To = Into;      // its copy
  for (;;) {
    const pugi::xml_node Child = From.first_child();
    if (!Child) {
      if (From == Source) return;
      const pugi::xml_node Emptied = From;
      From = From.parent();
      To = To.parent();
      From.remove_child(Emptied);
    } else if (Child.type() == pugi::node_element) {
      To = To.append_child(Child.name());
      for (const pugi::xml_attribute& Attribute : Child.attributes()) To.append_copy(Attribute);
      From = Child;
    } else {
      To.append_copy(Child);
      From.remove_child(Child);
    }
  }
}

}  // namespace

void CloneSection(pugi::xml_node ParentDocumentElement, const std::string& XPath, pugi::xml_node ParentElementWrite,
                  const ExtractOptions& Options) {
  const Matches Found = FindSection(ParentDocumentElement, XPath);
  if (Options.Verbose) {
    LogVerbose("There are %s cloneable \"%s\" Nodes", Found.Count, XPath);
  }
  if (Found.Count == 0) return;
  if (Options.Dump) dump_to_stdout(Found.First, 0);
  pugi::xml_node Copy = ParentElementWrite.append_child(Found.First.name());
  for (const pugi::xml_attribute& Attribute : Found.First.attributes()) Copy.append_copy(Attribute);
  MoveChildren(Found.First, Copy);
}

void MergeNonDeviceSections(pugi::xml_node ParentIn, const pugi::xml_document& MergeFile,
                            const ExtractOptions& Options) {
  // What "/*" selects: the top-level elements, from the first on.
  const TopLevelIndex Indexed = IndexTopLevelElements(MergeFile.document_element());
  LogVerbose("There are %s items to copy from merge file", Indexed.Elements.size());
  ChildCopies Copies(ParentIn, Options.Dump);
  for (size_t i = 0; i < Indexed.Elements.size(); ++i) {
    const std::string_view Name = Indexed.Elements[i].first;
    if (Name == "Devices") continue;
    const Matches& Named = Indexed.Index.Entry(Indexed.EntryOf[i]);
    // The path is only written out, or parsed for a name that is no plain name.
    if (!Options.Verbose && IsPlainName(Name)) {
      CloneFirst(Named, Copies, Options);
      continue;
    }
    const std::string XPath = "/" + std::string(Name);
    if (Options.Verbose) {
      LogVerbose("Cloning from \"%s\" section: \"%s\"", Options.MergeFileName, XPath);
    }
    const Matches Found = LookUpSection(Named, Name, XPath);
    if (Options.Verbose) {
      LogVerbose("There are %s cloneable \"%s\" Nodes", Found.Count, XPath);
    }
    CloneFirst(Found, Copies, Options);
  }
  Copies.Finish();
}

// The keys of one entry, counted before the entry's name is looked up once.
MergeKeyIndex::MergeKeyIndex(const pugi::xml_document& MergeIn) {
  for (const pugi::xml_node& Devices : MergeIn.children("Devices")) {
    for (const pugi::xml_node& Entry : Devices.children()) {
      if (Entry.type() != pugi::node_element) continue;
      Matches Keys;
      for (const pugi::xml_node& Key : Entry.children()) {
        if (Key.type() == pugi::node_element) Keys.Add(Key);
      }
      if (Keys.Count == 0) continue;
      Matches& Indexed = Keys_[Entry.name()];
      if (Indexed.Count == 0) Indexed.First = Keys.First;
      Indexed.Count += Keys.Count;
    }
  }
}

// A name that is no XPath name test ("/Devices/" + name + "/*" does not parse) finds nothing.
Matches MergeKeyIndex::Find(const std::string& DeviceName, const std::string& XPath) const {
  if (!IsPlainName(DeviceName) && !IsValidXPath(XPath)) return {};
  return Keys_.Find(DeviceName);
}

void WriteMergeKeys(pugi::xml_node DeviceNameElement, const MergeKeyIndex& MergeKeys, const std::string& DeviceName,
                    const ExtractOptions& Options) {
  const std::string DeviceMergeClone = "/Devices/" + DeviceName + "/*";
  LogVerbose("Copying \"%s\" from merge file.", DeviceMergeClone);
  const Matches Keys = MergeKeys.Find(DeviceName, DeviceMergeClone);
  LogVerbose("There are %s items to copy from merge file", Keys.Count);
  if (Keys.Count == 0) return;
  std::string Value;
  for (pugi::xml_node Key = Keys.First; Key; Key = Key.next_sibling()) {
    if (Key.type() != pugi::node_element || !FirstChildText(Key, Value)) continue;
    if (Options.Verbose) LogVerbose("Merge Key: \"%s\" Value: \"%s\"", Key.name(), Value);
    WriteElement(DeviceNameElement, Key.name(), Value);
  }
}
