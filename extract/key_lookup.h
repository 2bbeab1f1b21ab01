// extract/key_lookup.h: read one value out of a part description document, write one into the aggregate.
#pragma once

#include <pugixml.hpp>

#include <string>

/// A value that begins with "$" has every "$" replaced by "0x"; any other
/// value is left as it is.
void ApplyDollarRule(std::string& Value);

/// Text of the first text node, in document order, among the children of the
/// elements Path selects (Path is extended with "/text()"), with the dollar
/// rule applied; "" when nothing matches, the expression is invalid or the
/// document has no element. Logs nothing.
void GetXMLKeyText(const pugi::xml_document& XMLDocument, const std::string& Path, std::string& Result);

/// Appends to ParentElement an element named NewElementName holding one text
/// node with Text, also when it is empty. Checks nothing.
void WriteElement(pugi::xml_node ParentElement, const std::string& NewElementName, const std::string& Text);

/// The text of Element's first child when that child is a text node (CDATA
/// included); false when there is none.
bool FirstChildText(const pugi::xml_node& Element, std::string& Text);
