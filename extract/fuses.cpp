// extract/fuses.cpp: register templates and their enumerators.
#include "extract/fuses.h"
#include "extract/logging.h"

#include "dump/tiny_xml_dump.h"
#include "extract/copies.h"
#include "extract/matches.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

bool IsXmegaDevice(const std::string& DeviceName) { return DeviceName.compare(0, 7, "ATxmega") == 0; }

std::string TemplatesPath(const std::string& DeviceName) {
  return IsXmegaDevice(DeviceName) ? "/AVRPART/V2/templates/module[@class=\"NVM\"]" : "/AVRPART/V2/templates/module";
}

}  // namespace

std::string RegisterTemplatesPath(const std::string& memspace, const std::string& DeviceName) {
  return TemplatesPath(DeviceName) + "/registers[@memspace=\"" + memspace + "\"]";
}

namespace {

bool HasValue(const pugi::xml_node& Element, const char* Attribute, const std::string& Value) {
  const pugi::xml_attribute Found = Element.attribute(Attribute);
  return Found && Value == Found.value();
}

// Calls Visit for every child element of Parent named Name, in order.
template <class Function>
void ForEachChild(const pugi::xml_node& Parent, const char* Name, Function Visit) {
  for (pugi::xml_node Child = Parent.child(Name); Child; Child = Child.next_sibling(Name)) {
    if (Child.type() == pugi::node_element) Visit(Child);
  }
}

// The modules TemplatesPath selects, in document order. Walking the few
// levels by name takes a fraction of the time the XPath engine takes.
std::vector<pugi::xml_node> TemplateModules(const pugi::xml_document& XMLDocument, const std::string& DeviceName) {
  const bool NvmOnly = IsXmegaDevice(DeviceName);
  const std::string Nvm = "NVM";
  std::vector<pugi::xml_node> Modules;
  ForEachChild(XMLDocument, "AVRPART", [&](const pugi::xml_node& Part) {
    ForEachChild(Part, "V2", [&](const pugi::xml_node& V2) {
      ForEachChild(V2, "templates", [&](const pugi::xml_node& Templates) {
        ForEachChild(Templates, "module", [&](const pugi::xml_node& Module) {
          if (!NvmOnly || HasValue(Module, "class", Nvm)) Modules.push_back(Module);
        });
      });
    });
  });
  return Modules;
}

// The distinct values in ascending byte order, every value logged as it is
// met. The values stay in the template's document, which outlives the list.
std::vector<std::string_view> SortedEnumValues(const std::vector<pugi::xml_attribute>& Enums,
                                               const ExtractOptions& Options) {
  std::vector<std::string_view> EnumerationValues;
  EnumerationValues.reserve(Enums.size());
  for (const pugi::xml_attribute& Enum : Enums) {
    EnumerationValues.push_back(Enum.value());
    if (Options.Verbose) LogVerbose("%s", EnumerationValues.back());
  }
  return SortedDistinct(std::move(EnumerationValues));
}

void CopyEnumerators(const pugi::xml_document& XMLDocument, ChildCopies& Copies, const std::string& MemSpace,
                     const std::string& DeviceName, const std::vector<std::string_view>& EnumerationValues,
                     const ExtractOptions& Options) {
  const auto Index = IndexEnumerators(XMLDocument, DeviceName);
  const std::vector<Matches> AllFound = FindEnumerators(Index, EnumerationValues);
  for (size_t i = 0; i < EnumerationValues.size(); ++i) {
    const std::string_view Value = EnumerationValues[i];
    const Matches& Found = AllFound[i];
    if (Options.Verbose) {
      const std::string EnumSearch = TemplatesPath(DeviceName) + "/enumerator[@name=\"" + std::string(Value) + "\"]";
      LogVerbose("Searching for \"%s\" Enumerator: \"%s\"", MemSpace, EnumSearch);
      LogVerbose("Found %s \"%s\" Enumerator", Found.Count, EnumSearch);
    }
    if (Found.Count == 0) continue;
    if (Options.Dump) dump_to_stdout(Found.First, 0);
    Copies.Add(Found.First);
  }
}

// The enumerators the "enum" values of Template and of everything inside it
// name, as CopyEnumerators copies them.
void CopyEnumeratorsOf(const pugi::xml_node& Template, const pugi::xml_document& XMLDocument, ChildCopies& Copies,
                       const std::string& MemSpace, const std::string& DeviceName, const ExtractOptions& Options) {
  const std::vector<pugi::xml_attribute> Enums = EnumAttributes(Template);
  LogVerbose("There are %s Enum \"%s\" Nodes", Enums.size(), MemSpace);
  if (Enums.empty()) return;
  const std::vector<std::string_view> EnumerationValues = SortedEnumValues(Enums, Options);
  if (Options.Verbose) {
    for (const std::string_view Value : EnumerationValues) {
      LogVerbose("Unique \"%s\" Enumeration: \"%s\"", MemSpace, Value);
    }
  }
  CopyEnumerators(XMLDocument, Copies, MemSpace, DeviceName, EnumerationValues, Options);
}

}  // namespace

namespace {

// A value with its first eight bytes as a number whose order is theirs:
// most comparisons end there, without reading the value where it lies.
struct SortKey {
  uint64_t Prefix;
  std::string_view Value;

  bool operator<(const SortKey& Other) const {
    return Prefix != Other.Prefix ? Prefix < Other.Prefix : Value < Other.Value;
  }
};

// The first eight bytes, first byte highest, padded with zero bytes. Where
// two prefixes differ, their order is that of the values: the first byte in
// which they differ decides both, and a value that ends there is the lesser
// as its padding byte is.
uint64_t PrefixOf(std::string_view Value) {
  uint64_t Prefix = 0;
  for (size_t i = 0; i < 8; ++i) {
    Prefix = Prefix << 8 | (i < Value.size() ? static_cast<unsigned char>(Value[i]) : 0u);
  }
  return Prefix;
}

}  // namespace

std::vector<std::string_view> SortedDistinct(std::vector<std::string_view> Values) {
  std::vector<SortKey> Keys;
  Keys.reserve(Values.size());
  for (const std::string_view Value : Values) Keys.push_back({PrefixOf(Value), Value});
  // A merge sort: std::sort took five times as long on 100,000 numbered values.
  std::stable_sort(Keys.begin(), Keys.end());
  Values.clear();
  for (const SortKey& Key : Keys) {
    if (Values.empty() || Values.back() != Key.Value) Values.push_back(Key.Value);
  }
  return Values;
}

EnumeratorIndex IndexEnumerators(const pugi::xml_document& XMLDocument, const std::string& DeviceName) {
  std::vector<std::pair<std::string_view, pugi::xml_node>> Named;
  for (const pugi::xml_node& Module : TemplateModules(XMLDocument, DeviceName)) {
    ForEachChild(Module, "enumerator", [&Named](const pugi::xml_node& Enumerator) {
      if (const pugi::xml_attribute Name = Enumerator.attribute("name")) Named.emplace_back(Name.value(), Enumerator);
    });
  }
  EnumeratorIndex Index;
  Index.AddAll(Named);
  return Index;
}

namespace {

// A value holding a double quote names none.
bool CanNameEnumerator(std::string_view Value) { return Value.find('"') == std::string_view::npos; }

}  // namespace

Matches FindEnumerator(const EnumeratorIndex& Index, std::string_view Value) {
  return CanNameEnumerator(Value) ? Index.Find(Value) : Matches();
}

std::vector<Matches> FindEnumerators(const EnumeratorIndex& Index, const std::vector<std::string_view>& Values) {
  std::vector<Matches> Found = Index.FindAll(Values);
  for (size_t i = 0; i < Values.size(); ++i) {
    if (!CanNameEnumerator(Values[i])) Found[i] = Matches();
  }
  return Found;
}

Matches FindRegisterTemplates(const pugi::xml_document& XMLDocument, const std::string& memspace,
                              const std::string& DeviceName) {
  Matches Found;
  for (const pugi::xml_node& Module : TemplateModules(XMLDocument, DeviceName)) {
    ForEachChild(Module, "registers", [&](const pugi::xml_node& Registers) {
      if (HasValue(Registers, "memspace", memspace)) Found.Add(Registers);
    });
  }
  return Found;
}

pugi::xml_node FirstRegisterTemplate(const pugi::xml_document& XMLDocument, const std::string& memspace,
                                     const std::string& DeviceName) {
  return FindRegisterTemplates(XMLDocument, memspace, DeviceName).First;
}

std::vector<pugi::xml_attribute> EnumAttributes(const pugi::xml_node& Element) {
  std::vector<pugi::xml_attribute> Enums;
  for (const pugi::xml_node& Field : ElementsWithEnum(Element)) Enums.push_back(Field.attribute("enum"));
  return Enums;
}

std::vector<pugi::xml_node> ElementsWithEnum(const pugi::xml_node& Element) {
  std::vector<pugi::xml_node> Fields;
  // Elements in document order: down to the first child, else on to the next
  // sibling of the nearest element that has one, never above Element.
  for (pugi::xml_node Node = Element; Node;) {
    if (Node.type() == pugi::node_element) {
      if (Node.attribute("enum")) Fields.push_back(Node);
      if (const pugi::xml_node Child = Node.first_child()) {
        Node = Child;
        continue;
      }
    }
    while (Node != Element && !Node.next_sibling()) Node = Node.parent();
    Node = Node == Element ? pugi::xml_node() : Node.next_sibling();
  }
  return Fields;
}

void FuseAnLockBits(const pugi::xml_document& XMLDocument, pugi::xml_node Element, const std::string& memspace,
                    const std::string& DeviceName, const ExtractOptions& Options) {
  const std::string& MemSpace = memspace;
  const std::string MemSpaceXPath = RegisterTemplatesPath(memspace, DeviceName);
  LogVerbose("Search XPath \"%s\" in memory space: \"%s\"", MemSpaceXPath, MemSpace);
  const Matches Templates = FindRegisterTemplates(XMLDocument, memspace, DeviceName);
  LogVerbose("There are %s \"%s\" Nodes", Templates.Count, MemSpace);
  if (Templates.Count == 0) return;

  const pugi::xml_node Template = Templates.First;
  if (Options.Dump) dump_to_stdout(Template, 0);
  ChildCopies Copies(Element, Options.Dump);
  Copies.Add(Template);
  if (Options.Dump) dump_to_stdout(Element.last_child(), 0);
  // The copy holds the template's "enum" values in the template's order.
  CopyEnumeratorsOf(Template, XMLDocument, Copies, MemSpace, DeviceName, Options);
  Copies.Finish();
}
