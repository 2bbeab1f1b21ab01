// xml/xpath.h: XPath 1.0 queries whose failures read as empty results.
// Memory running out is no failure of a query: std::bad_alloc is thrown on.
#pragma once

#include <pugixml.hpp>

#include <string>

// The source node is, as a rule, the first top-level element of a document;
// an absolute path then starts at the document. A subtree to be queried on
// its own is placed in a document of its own, whose root then starts the path.

/// The nodes Expression selects from Source, in document order. Empty when
/// Source is null or the expression cannot be parsed or evaluated as a node set.
pugi::xpath_node_set SelectNodes(const pugi::xml_node& Source, const std::string& Expression);

/// The string value of the first selected node in document order (a text
/// node's text, an attribute's value, an element's first text child); ""
/// when nothing is selected.
std::string SelectString(const pugi::xml_node& Source, const std::string& Expression);

/// Whether Expression parses as an XPath expression.
bool IsValidXPath(const std::string& Expression);

/// The first selected node, or a null node.
pugi::xml_node SelectFirstNode(const pugi::xml_node& Source, const std::string& Expression);
