// xml/print.h: print documents as the classic TinyXML printer lays them out.
#pragma once

#include <pugixml.hpp>

#include <string>

/// The name of the node that holds an element's printed content. No loaded
/// processing instruction has a name, and no name holds a blank.
constexpr char PrintedContentName[] = "printed content";

/// Prints an element's content while the element is still being built, so
/// that a large element is never held whole as a tree. An element with two
/// or more children ends up with one node_pi named PrintedContentName whose
/// value is everything its printing at depth Depth would append after the
/// attributes: ">", the children, the end tag. PrintXML writes that as it
/// stands. An element with fewer children is left as it was built.
class ContentPrinter {
 public:
  explicit ContentPrinter(unsigned Depth) : Depth_(Depth) {}

  /// Prints and removes every child of Element but the last, which may still
  /// be growing, or be the only one. Called after each child is complete.
  void PrintHead(pugi::xml_node Element);

  /// Once Element is complete, replaces the rest of its content with the
  /// printed one. False when memory ran out; Element is then incomplete.
  bool Finish(pugi::xml_node Element);

 private:
  unsigned Depth_;
  std::string Printed_;  // its first Used_ bytes: none until a first child is printed
  size_t Used_ = 0;
};

/// Appends Node printed at nesting depth Depth to Out. A document prints each
/// top-level node at depth 0, each followed by a line feed.
void PrintXML(const pugi::xml_node& Node, unsigned Depth, std::string& Out);

/// The whole document as it is saved to a file.
std::string PrintXMLDocument(const pugi::xml_document& Doc);

/// Writes the whole document to the open file descriptor File, in pieces of
/// about 64 KB. False when a write fails.
bool WriteXMLDocument(const pugi::xml_document& Doc, int File);
