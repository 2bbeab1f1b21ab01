// dump/tiny_xml_dump.h: print an XML tree to standard output as an indented listing, for debugging.
#pragma once

#include <pugixml.hpp>

#include <string>
#include <utility>

/// Indentation characters per depth level.
constexpr unsigned NUM_INDENTS_PER_SPACE = 2;

/// The last 2 x numIndents characters (at most 40) of 38 blanks followed by
/// "+ ": "" at depth 0, "+ " at depth 1, "  + " at depth 2.
const char* getIndent(unsigned int numIndents);

/// 2 x numIndents blanks, at most 40.
const char* getIndentAlt(unsigned int numIndents);

/// Ends the element's line, then prints one line per attribute with its value
/// and its integer and floating-point readings where the value has them.
/// Returns the number of attributes; 0, printing nothing, for a null node.
int dump_attribs_to_stdout(const pugi::xml_node& pElement, unsigned int indent);

/// Prints pParent at depth indent and its descendants below it, one line per
/// node. Nothing for a null node.
void dump_to_stdout(const pugi::xml_node& pParent, unsigned int indent);

/// While it lives, what the dump prints on the thread that made it is held
/// instead of written to standard output, so that a device built on a loader
/// thread has its dump written in the order of the files, as its log lines
/// are. TakeText hands over what is held.
class DeferredDump {
 public:
  DeferredDump();
  ~DeferredDump();
  DeferredDump(const DeferredDump&) = delete;
  DeferredDump& operator=(const DeferredDump&) = delete;

  std::string TakeText() { return std::move(Text_); }

 private:
  std::string Text_;
  std::string* Previous_;
};
