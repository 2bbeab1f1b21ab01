// extract/fuses.cpp: register templates and their enumerators.
#include "extract/fuses.h"

#include "dump/tiny_xml_dump.h"
#include "extract/bytes.h"
#include "extract/matches.h"
#include "xml/xpath.h"

#include <wx/intl.h>
#include <wx/log.h>

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

bool IsXmegaDevice(const std::string& DeviceName) { return DeviceName.compare(0, 7, "ATxmega") == 0; }

std::string TemplatesPath(const std::string& DeviceName) {
  return IsXmegaDevice(DeviceName) ? "/AVRPART/V2/templates/module[@class=\"NVM\"]"
                                       : "/AVRPART/V2/templates/module";
}

std::string RegisterTemplatesPath(const std::string& memspace, const std::string& DeviceName) {
  return TemplatesPath(DeviceName) + "/registers[@memspace=\"" + memspace + "\"]";
}

// Distinct values in the order first met, every value logged as it is met.
// The values stay in the copied template, which outlives the list.
std::vector<std::string_view> DistinctEnumValues(const pugi::xpath_node_set& Enums, const ExtractOptions& Options) {
  std::vector<std::string_view> EnumerationValues;
  std::unordered_set<std::string_view> Seen;
  Seen.reserve(Enums.size());
  for (const pugi::xpath_node& Enum : Enums) {
    const std::string_view Value = Enum.attribute().value();
    if (Options.Verbose) wxLogVerbose("%s", WxBytes(std::string(Value)));
    if (Seen.insert(Value).second) EnumerationValues.push_back(Value);
  }
  return EnumerationValues;
}

void CopyEnumerators(const pugi::xml_document& XMLDocument, pugi::xml_node Element, const std::string& MemSpace,
                     const std::string& DeviceName,
                     const std::vector<std::string_view>& EnumerationValues, const ExtractOptions& Options) {
  const auto Index = IndexEnumerators(XMLDocument, DeviceName);
  for (const std::string_view Value : EnumerationValues) {
    const Matches Found = FindEnumerator(Index, Value);
    if (Options.Verbose) {
      const std::string EnumSearch =
          TemplatesPath(DeviceName) + "/enumerator[@name=\"" + std::string(Value) + "\"]";
      wxLogVerbose("Searching for \"%s\" Enumerator: \"%s\"", WxBytes(MemSpace), WxBytes(EnumSearch));
      wxLogVerbose("Found %d \"%s\" Enumerator", static_cast<int>(Found.Count), WxBytes(EnumSearch));
    }
    if (Found.Count == 0) continue;
    if (Options.Dump) dump_to_stdout(Found.First, 0);
    Element.append_copy(Found.First);
  }
}

}  // namespace

EnumeratorIndex IndexEnumerators(const pugi::xml_document& XMLDocument,
                                                              const std::string& DeviceName) {
  const pugi::xpath_node_set Nodes =
      SelectNodes(XMLDocument.document_element(), TemplatesPath(DeviceName) + "/enumerator[@name]");
  EnumeratorIndex Index;
  Index.reserve(Nodes.size());
  for (const pugi::xpath_node& Node : Nodes) {
    Index[Node.node().attribute("name").value()].Add(Node.node());
  }
  return Index;
}

Matches FindEnumerator(const EnumeratorIndex& Index, std::string_view Value) {
  if (Value.find('"') != std::string_view::npos) return {};
  return FindMatches(Index, Value);
}

pugi::xml_node FirstRegisterTemplate(const pugi::xml_document& XMLDocument, const std::string& memspace,
                                     const std::string& DeviceName) {
  return SelectFirstNode(XMLDocument.document_element(), RegisterTemplatesPath(memspace, DeviceName));
}

void FuseAnLockBits(const pugi::xml_document& XMLDocument, pugi::xml_node Element, const std::string& memspace,
                    const std::string& DeviceName, const ExtractOptions& Options) {
  const std::string& MemSpace = memspace;
  const std::string MemSpaceXPath = RegisterTemplatesPath(memspace, DeviceName);
  wxLogVerbose(wxGetTranslation("Search XPath \"%s\" in memory space: \"%s\""), WxBytes(MemSpaceXPath),
               WxBytes(MemSpace));
  const pugi::xpath_node_set Templates = SelectNodes(XMLDocument.document_element(), MemSpaceXPath);
  wxLogVerbose("There are %d \"%s\" Nodes", static_cast<int>(Templates.size()), WxBytes(MemSpace));
  if (Templates.empty()) return;

  const pugi::xml_node Template = Templates.first().node();
  if (Options.Dump) dump_to_stdout(Template, 0);
  const pugi::xml_node NodeClone = Element.append_copy(Template);
  if (Options.Dump) dump_to_stdout(NodeClone, 0);

  // Every enum attribute of the copy and of everything inside it, in document
  // order: the copy is all that Element holds.
  const pugi::xpath_node_set Enums = SelectNodes(NodeClone, "descendant-or-self::*/@enum");
  wxLogVerbose("There are %d Enum \"%s\" Nodes", static_cast<int>(Enums.size()), WxBytes(MemSpace));
  if (Enums.empty()) return;
  std::vector<std::string_view> EnumerationValues = DistinctEnumValues(Enums, Options);
  std::stable_sort(EnumerationValues.begin(), EnumerationValues.end());
  if (Options.Verbose) {
    for (const std::string_view Value : EnumerationValues) {
      wxLogVerbose("Unique \"%s\" Enumeration: \"%s\"", WxBytes(MemSpace), WxBytes(std::string(Value)));
    }
  }
  CopyEnumerators(XMLDocument, Element, MemSpace, DeviceName, EnumerationValues, Options);
}
