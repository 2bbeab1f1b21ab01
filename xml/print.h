// xml/print.h: print documents as the classic TinyXML printer lays them out.
#pragma once

#include "platform/output.h"
#include "xml/memory.h"

#include <pugixml.hpp>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

/// Printed bytes: room is made a doubling at a time and never cleared, so
/// that what is not yet written costs no memory, and appending costs no more
/// than a check for room.
class PrintBuffer {
 public:
  // Room is made also when it would just do, so that the bytes exist even
  // for an empty piece, which memcpy requires.
  void Append(const char* p, size_t Size) {
    if (Room_ - Used_ <= Size) MakeRoom(Size);
    std::memcpy(Bytes_.get() + Used_, p, Size);
    Used_ += Size;
  }
  void Append(char c) {
    if (Room_ == Used_) MakeRoom(1);
    Bytes_[Used_++] = c;
  }

  /// Room for at least Size more bytes, at the place returned: write up to
  /// Size bytes there, then Commit as many as were written.
  char* Reserve(size_t Size) {
    if (Room_ - Used_ <= Size) MakeRoom(Size);
    return Bytes_.get() + Used_;
  }
  void Commit(size_t Size) { Used_ += Size; }

  const char* Data() const { return Bytes_.get(); }
  size_t Size() const { return Used_; }
  size_t Room() const { return Room_ - Used_; }
  void Clear() { Used_ = 0; }
  /// Clears, and gives the room back.
  void Release();

 private:
  void MakeRoom(size_t Size);

  ByteBlock Bytes_;
  size_t Room_ = 0;
  size_t Used_ = 0;
};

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

  /// Prints Node, from any document, as the element's next child, which the
  /// element then never holds as a tree. Node is no text: a text printed as
  /// an only child would print differently. Not mixed with PrintHead.
  void Print(const pugi::xml_node& Node);

  /// Once Element is complete, replaces the rest of its content with the
  /// printed one. Throws std::bad_alloc when it cannot be held.
  void Finish(pugi::xml_node Element);

 private:
  unsigned Depth_;
  PrintBuffer Printed_;  // empty until a first child is printed
};

/// How deep Node prints: the top-level nodes of a document at 0.
unsigned PrintDepthOf(const pugi::xml_node& Node);

/// Appends Node printed at nesting depth Depth to Out. A document prints each
/// top-level node at depth 0, each followed by a line feed.
void PrintXML(const pugi::xml_node& Node, unsigned Depth, std::string& Out);

/// The whole document as it is saved to a file.
std::string PrintXMLDocument(const pugi::xml_document& Doc);

/// Writes the whole document to Sink, in pieces of about 64 KB. False, with
/// Error, when a write fails.
[[nodiscard]] bool WriteXMLDocument(const pugi::xml_document& Doc, platform::ByteSink& Sink,
                                    platform::SystemError& Error);

/// Writes a document to Sink while its last top-level node, an
/// element, is still being filled: Start writes everything before that
/// element's children, Append each child once it is complete, and Finish the
/// rest, in pieces of about 64 KB. The file then holds what WriteXMLDocument
/// writes for the finished document, so that the document never has to be
/// held whole.
class DocumentWriter {
 public:
  explicit DocumentWriter(platform::ByteSink& Sink);
  ~DocumentWriter();
  DocumentWriter(const DocumentWriter&) = delete;
  DocumentWriter& operator=(const DocumentWriter&) = delete;

  /// Writes Doc up to the children of its last top-level node. False, with
  /// nothing written, unless that node is an element whose children print on
  /// lines of their own whatever is added: its first child is there and is
  /// no text.
  [[nodiscard]] bool Start(const pugi::xml_document& Doc);

  /// Writes every child Element holds, and removes them from it. Element is
  /// the one Start left open.
  void Append(pugi::xml_node Element);

  /// Writes the children still in Element and the end of the document.
  /// False when a write failed, now or earlier; Error then says why.
  [[nodiscard]] bool Finish(pugi::xml_node Element);

  /// Bytes written to the sink so far.
  uint64_t Written() const;
  /// Why the write that failed did; none while none has.
  platform::SystemError Error() const;

 private:
  struct State;
  std::unique_ptr<State> State_;
};
