// extract/key_lookup.cpp: key lookup and element writing.
#include "extract/key_lookup.h"

#include "xml/xpath.h"

void ApplyDollarRule(std::string& Value) {
  // Only a leading "$" triggers the rule, but then later ones change too: "$1E$95" becomes
  // "0x1E0x95", while "1E$95" stays.
  if (Value.empty() || Value[0] != '$') return;
  std::string Replaced;
  Replaced.reserve(Value.size() + 8);
  for (char c : Value) {
    if (c == '$') {
      Replaced += "0x";
    } else {
      Replaced += c;
    }
  }
  Value.swap(Replaced);
}

void GetXMLKeyText(const pugi::xml_document& XMLDocument, const std::string& Path, std::string& Result) {
  Result = SelectString(XMLDocument.document_element(), Path + "/text()");
  ApplyDollarRule(Result);
}

void WriteElement(pugi::xml_node ParentElement, const std::string& NewElementName, const std::string& Text) {
  pugi::xml_node Element = ParentElement.append_child(NewElementName.c_str());
  // For a null ParentElement, pugixml hands back null nodes and these calls do nothing.
  Element.append_child(pugi::node_pcdata).set_value(Text.data(), Text.size());
}

bool FirstChildText(const pugi::xml_node& Element, std::string& Text) {
  const pugi::xml_node First = Element.first_child();
  // An empty or null Element gives a null First of type node_null, so it also fails here, leaving
  // Text untouched.
  if (First.type() != pugi::node_pcdata && First.type() != pugi::node_cdata) return false;
  Text = First.value();
  return true;
}
