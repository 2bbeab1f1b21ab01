// extract/merge.cpp: section cloning and the merge file.
#include "extract/merge.h"

#include "app/settings.h"
#include "dump/tiny_xml_dump.h"
#include "extract/bytes.h"
#include "extract/key_lookup.h"
#include "xml/xpath.h"

#include <wx/log.h>

#include <unordered_map>

// Letters, digits, "_", "-", "." and bytes from 0x80 up, not beginning with a
// digit, "-" or ".": an XPath name test. Any other name is left to the XPath
// parser to decide.
bool IsPlainName(const std::string& Name) {
  if (Name.empty() || (Name[0] >= '0' && Name[0] <= '9') || Name[0] == '-' || Name[0] == '.') return false;
  for (char c : Name) {
    const bool Letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool Plain = Letter || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
    if (!Plain && static_cast<unsigned char>(c) < 0x80) return false;
  }
  return true;
}

namespace {

// What a lookup found: how many matches, and the first in document order.
struct Matches {
  size_t Count = 0;
  pugi::xml_node First;
};

void CloneFirst(const Matches& Found, const std::string& XPath, pugi::xml_node ParentElementWrite) {
  wxLogVerbose("There are %d cloneable \"%s\" Nodes", static_cast<int>(Found.Count), WxBytes(XPath));
  if (Found.Count == 0) return;
  if (dump_b) dump_to_stdout(Found.First, 0);
  ParentElementWrite.append_copy(Found.First);
}

// The top-level elements of a document by name: "/" + name selects exactly
// these. Built once, so that looking every section up by its name stays
// linear however many sections the merge file has.
std::unordered_map<std::string, Matches> IndexTopLevelElements(const pugi::xml_node& FirstElement) {
  std::unordered_map<std::string, Matches> Index;
  for (pugi::xml_node Element = FirstElement; Element; Element = Element.next_sibling()) {
    if (Element.type() != pugi::node_element) continue;
    Matches& Entry = Index[Element.name()];
    if (Entry.Count++ == 0) Entry.First = Element;
  }
  return Index;
}

// A name that is no XPath name test ("/" + name does not parse) selects nothing.
Matches LookUpSection(const std::unordered_map<std::string, Matches>& Index, const std::string& Name,
                      const std::string& XPath) {
  if (!IsPlainName(Name) && !IsValidXPath(XPath)) return {};
  const auto Found = Index.find(Name);
  return Found == Index.end() ? Matches() : Found->second;
}

}  // namespace

void CloneSection(const pugi::xml_node& ParentDocumentElement, const std::string& XPath,
                  pugi::xml_node ParentElementWrite) {
  const pugi::xpath_node_set Nodes = SelectNodes(ParentDocumentElement, XPath);
  Matches Found;
  Found.Count = Nodes.size();
  if (!Nodes.empty()) Found.First = Nodes.first().node();
  CloneFirst(Found, XPath, ParentElementWrite);
}

void MergeNonDeviceSections(pugi::xml_node ParentIn, const pugi::xml_document& MergeFile) {
  const pugi::xml_node Root = MergeFile.document_element();
  const pugi::xpath_node_set TopLevel = SelectNodes(Root, "/*");
  wxLogVerbose("There are %d items to copy from merge file", static_cast<int>(TopLevel.size()));
  const auto Index = IndexTopLevelElements(Root);
  for (pugi::xml_node Section = Root; Section; Section = Section.next_sibling()) {
    const std::string Name = Section.name();
    if (Section.type() != pugi::node_element || Name == "Devices") continue;
    const std::string XPath = "/" + Name;
    wxLogVerbose("Cloning from \"%s\" section: \"%s\"", WxBytes(PartDesciptionNameMerge_wxS), WxBytes(XPath));
    CloneFirst(LookUpSection(Index, Name, XPath), XPath, ParentIn);
  }
}

void WriteMergeKeys(pugi::xml_node DeviceNameElement, const pugi::xml_document& MergeIn,
                    const std::string& DeviceName_wxS) {
  const std::string DeviceMergeClone_wxS = "/Devices/" + DeviceName_wxS + "/*";
  wxLogVerbose("Copying \"%s\" from merge file.", WxBytes(DeviceMergeClone_wxS));
  const pugi::xpath_node_set Keys = SelectNodes(MergeIn.document_element(), DeviceMergeClone_wxS);
  wxLogVerbose("There are %d items to copy from merge file", static_cast<int>(Keys.size()));
  if (Keys.empty()) return;
  std::string Value;
  for (pugi::xml_node Key = Keys.first().node(); Key; Key = Key.next_sibling()) {
    if (Key.type() != pugi::node_element || !FirstChildText(Key, Value)) continue;
    wxLogVerbose("Merge Key: \"%s\" Value: \"%s\"", WxBytes(Key.name()), WxBytes(Value));
    WriteElement(DeviceNameElement, Key.name(), Value);
  }
}
