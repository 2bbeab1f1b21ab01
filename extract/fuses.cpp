// extract/fuses.cpp: register templates and their enumerators.
#include "extract/fuses.h"

#include "app/settings.h"
#include "dump/tiny_xml_dump.h"
#include "extract/bytes.h"
#include "xml/xpath.h"

#include <wx/intl.h>
#include <wx/log.h>

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

bool IsXmegaDevice(const std::string& DeviceName_wxS) { return DeviceName_wxS.compare(0, 7, "ATxmega") == 0; }

std::string TemplatesPath(const std::string& DeviceName_wxS) {
  return IsXmegaDevice(DeviceName_wxS) ? "/AVRPART/V2/templates/module[@class=\"NVM\"]"
                                       : "/AVRPART/V2/templates/module";
}

// Distinct values in the order first met, every value logged as it is met.
// The values stay in the copied template, which outlives the list.
std::vector<std::string_view> DistinctEnumValues(const pugi::xpath_node_set& Enums) {
  std::vector<std::string_view> EnumerationValueArray_wxS;
  std::unordered_set<std::string_view> Seen;
  Seen.reserve(Enums.size());
  const bool Verbose = wxLog::GetVerbose();  // a file may hold very many values
  for (const pugi::xpath_node& Enum : Enums) {
    const std::string_view Value = Enum.attribute().value();
    if (Verbose) wxLogVerbose("%s", WxBytes(std::string(Value)));
    if (Seen.insert(Value).second) EnumerationValueArray_wxS.push_back(Value);
  }
  return EnumerationValueArray_wxS;
}

// How many enumerators the file has of each name, and the first of each:
// what "<templates>/enumerator[@name="value"]" selects, for every value at
// once. A value holding a double quote ends the expression's literal early,
// so that expression does not parse and selects nothing.
struct Enumerators {
  size_t Count = 0;
  pugi::xml_node First;
};

std::unordered_map<std::string_view, Enumerators> IndexEnumerators(const pugi::xml_document& XMLDocument,
                                                              const std::string& DeviceName_wxS) {
  const pugi::xpath_node_set Nodes =
      SelectNodes(XMLDocument.document_element(), TemplatesPath(DeviceName_wxS) + "/enumerator[@name]");
  std::unordered_map<std::string_view, Enumerators> Index;
  Index.reserve(Nodes.size());
  for (const pugi::xpath_node& Node : Nodes) {
    Enumerators& Entry = Index[Node.node().attribute("name").value()];
    if (Entry.Count++ == 0) Entry.First = Node.node();
  }
  return Index;
}

Enumerators FindEnumerator(const std::unordered_map<std::string_view, Enumerators>& Index, std::string_view Value) {
  if (Value.find('"') != std::string_view::npos) return {};
  const auto Found = Index.find(Value);
  return Found == Index.end() ? Enumerators() : Found->second;
}

void CopyEnumerators(const pugi::xml_document& XMLDocument, pugi::xml_node Element, const std::string& MemSpace_wxS,
                     const std::string& DeviceName_wxS,
                     const std::vector<std::string_view>& EnumerationValueArray_wxS) {
  const auto Index = IndexEnumerators(XMLDocument, DeviceName_wxS);
  const bool Verbose = wxLog::GetVerbose();
  for (const std::string_view Value : EnumerationValueArray_wxS) {
    const Enumerators Found = FindEnumerator(Index, Value);
    if (Verbose) {
      const std::string EnumSearch_wxS =
          TemplatesPath(DeviceName_wxS) + "/enumerator[@name=\"" + std::string(Value) + "\"]";
      wxLogVerbose("Searching for \"%s\" Enumerator: \"%s\"", WxBytes(MemSpace_wxS), WxBytes(EnumSearch_wxS));
      wxLogVerbose("Found %d \"%s\" Enumerator", static_cast<int>(Found.Count), WxBytes(EnumSearch_wxS));
    }
    if (Found.Count == 0) continue;
    if (dump_b) dump_to_stdout(Found.First, 0);
    Element.append_copy(Found.First);
  }
}

}  // namespace

void FuseAnLockBits(const pugi::xml_document& XMLDocument, pugi::xml_node Element, const std::string& memspace,
                    const std::string& DeviceName_wxS) {
  const std::string& MemSpace_wxS = memspace;
  const std::string MemSpaceXPath_wxS = TemplatesPath(DeviceName_wxS) + "/registers[@memspace=\"" + memspace + "\"]";
  wxLogVerbose(wxGetTranslation("Search XPath \"%s\" in memory space: \"%s\""), WxBytes(MemSpaceXPath_wxS),
               WxBytes(MemSpace_wxS));
  const pugi::xpath_node_set Templates = SelectNodes(XMLDocument.document_element(), MemSpaceXPath_wxS);
  wxLogVerbose("There are %d \"%s\" Nodes", static_cast<int>(Templates.size()), WxBytes(MemSpace_wxS));
  if (Templates.empty()) return;

  const pugi::xml_node Template = Templates.first().node();
  if (dump_b) dump_to_stdout(Template, 0);
  const pugi::xml_node NodeClone = Element.append_copy(Template);
  if (dump_b) dump_to_stdout(NodeClone, 0);

  // Every enum attribute of the copy and of everything inside it, in document
  // order: the copy is all that Element holds.
  const pugi::xpath_node_set Enums = SelectNodes(NodeClone, "descendant-or-self::*/@enum");
  wxLogVerbose("There are %d Enum \"%s\" Nodes", static_cast<int>(Enums.size()), WxBytes(MemSpace_wxS));
  if (Enums.empty()) return;
  std::vector<std::string_view> EnumerationValueArray_wxS = DistinctEnumValues(Enums);
  std::stable_sort(EnumerationValueArray_wxS.begin(), EnumerationValueArray_wxS.end());
  if (verbose_b) {
    for (const std::string_view Value : EnumerationValueArray_wxS) {
      wxLogVerbose("Unique \"%s\" Enumeration: \"%s\"", WxBytes(MemSpace_wxS), WxBytes(std::string(Value)));
    }
  }
  CopyEnumerators(XMLDocument, Element, MemSpace_wxS, DeviceName_wxS, EnumerationValueArray_wxS);
}
