// xml/print.h: print documents as the classic TinyXML printer lays them out.
#pragma once

#include <pugixml.hpp>

#include <string>

/// Appends Node printed at nesting depth Depth to Out. A document prints each
/// top-level node at depth 0, each followed by a line feed.
void PrintXML(const pugi::xml_node& Node, unsigned Depth, std::string& Out);

/// The whole document as it is saved to a file.
std::string PrintXMLDocument(const pugi::xml_document& Doc);

/// Writes the whole document to the open file descriptor File, in pieces of
/// about 64 KB. False when a write fails.
bool WriteXMLDocument(const pugi::xml_document& Doc, int File);
