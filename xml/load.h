// xml/load.h: read XML files into pugixml documents, with the tree that the
// classic TinyXML loader builds (condensed texts, every byte kept as it is).
#pragma once

#include "platform/error.h"
#include "platform/file.h"
#include "xml/scan_path.h"

#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <vector>

/// Elements nested deeper than this make a document fail to load, so that no
/// later walk over a tree can recurse without bound.
constexpr unsigned MaxXMLDepth = 1000;

/// The depth an aggregate document may reach: each part file's content is one
/// level deeper there, under its device element.
constexpr unsigned MaxAggregateDepth = MaxXMLDepth + 1;

// How the loaded tree is held:
// - texts are node_pcdata, condensed: leading and trailing white space removed,
//   inner runs reduced to one blank, texts of white space only dropped;
// - a text that was a CDATA section is node_cdata, kept as written;
// - the XML declaration is node_declaration with the attributes "version",
//   "encoding" and "standalone", each present only when not empty;
// - markup the loader does not model (processing instructions, DOCTYPE and
//   other "<!" declarations) is node_pi with an empty name, whose value is the
//   text between "<" and ">"; a processing instruction ends at "?>", so its
//   value is "?target content?";
// - an element a keep rule holds printed, when it has two or more children,
//   has one child: a node_pi named PrintedContentName (xml/print.h) whose
//   value is its printed content.

/// The part of a document to build, when only that part is read: elements
/// named Name (and, when Attribute is set, whose attribute of that name has
/// one of Values) and, below them, everything (Children empty) or only the
/// child elements Children keeps. Where rules apply, texts, comments and other
/// markup are not built either. What is not built is still read and checked,
/// so a document loads or fails alike with or without rules.
/// With Children empty and a PrintDepth of 0 or more, a kept element is held
/// printed as it would print at that depth (ContentPrinter): its children are
/// printed and dropped as they are read, so that an element of any size costs
/// its printed text, not a tree. Not where places are recorded.
/// Without Attributes, the attributes of the element and of every element
/// built below it are checked but not built.
/// Write rules with the builders below, which name what each keeps.
struct KeepRule {
  std::string Name;
  std::vector<KeepRule> Children = {};
  std::string Attribute = {};
  std::vector<std::string> Values = {};
  int PrintDepth = -1;
  bool Attributes = true;

  /// Name and everything below it.
  static KeepRule Whole(std::string Name) { return KeepRule{std::move(Name)}; }
  /// Name and everything below it but attributes.
  static KeepRule WithoutAttributes(std::string Name) {
    KeepRule Rule{std::move(Name)};
    Rule.Attributes = false;
    return Rule;
  }
  /// Name held printed as it prints at Depth.
  static KeepRule Printed(std::string Name, int Depth) {
    KeepRule Rule{std::move(Name)};
    Rule.PrintDepth = Depth;
    return Rule;
  }
  /// Name and, below it, only what Children keep (everything when there are none).
  static KeepRule Below(std::string Name, std::vector<KeepRule> Children) {
    return KeepRule{std::move(Name), std::move(Children)};
  }
  /// Name, where its attribute Attribute has one of Values, and everything below it.
  static KeepRule Where(std::string Name, std::string Attribute, std::vector<std::string> Values) {
    return KeepRule{std::move(Name), {}, std::move(Attribute), std::move(Values)};
  }
};

/// Why a load failed.
enum class LoadFault {
  None,            // it loaded
  System,          // the system could not open or read it; System says why
  NotRegularFile,  // a directory, FIFO, device or socket
  Empty,
  TooLarge,     // larger than the memory the process may use at all
  OutOfMemory,  // memory ran out while it loaded
  Malformed,    // the markup is broken: Reason says how, Line and Column where
  Unexpected,   // the load failed in a way no file can cause; Reason says how
};

/// What a load gave: on failure, why, and where in the file when the fault
/// is at a place in it.
struct LoadResult {
  bool Loaded = false;
  LoadFault Fault = LoadFault::None;
  platform::SystemError System;  // for LoadFault::System
  std::string Reason;            // a short phrase in plain words; "" when loaded
  unsigned long Line = 0;        // 1-based; 0 when the fault has no place in the file
  unsigned long Column = 0;      // 1-based, counted in bytes
  platform::FileIdentity File;   // the file read, whether it loaded or not; none for a string

  explicit operator bool() const { return Loaded; }

  /// Whether the system ran short (memory, descriptors, an interrupted read):
  /// the same file may load when tried again.
  bool IsResourceShortage() const;

  /// Whether the fault lies in the file (or in what the system says of it),
  /// not in the state of the process: trying again would fail alike.
  bool IsFileFault() const { return !Loaded && !IsResourceShortage() && Fault != LoadFault::Unexpected; }
};

/// A failed load of Fault; Detail is the reason for Malformed and Unexpected,
/// System the error for System. The reason text follows from these.
LoadResult FailedLoad(LoadFault Fault, std::string Detail = "", platform::SystemError System = {});

namespace xml_reader {
class PlaceRecorder;
}

/// Where each built element's start tag began in its file, 1-based, the
/// column counted in bytes; filled by a load that is given one.
class ElementPlaces {
 public:
  struct Place {
    unsigned long Line = 0;
    unsigned long Column = 0;
  };

  /// Where Element began; line 0 for an element the load did not record.
  Place Of(const pugi::xml_node& Element) const;

  /// The bytes the record holds.
  size_t MemoryBytes() const {
    return Offsets_.capacity() * sizeof(Offsets_[0]) + Places_.capacity() * sizeof(Places_[0]);
  }

 private:
  friend class xml_reader::PlaceRecorder;  // the loader fills it
  struct Located {
    const void* Element;
    Place At;
  };
  std::vector<std::pair<const void*, size_t>> Offsets_;
  std::vector<Located> Places_;  // by element address, for a binary search: a third of a hash map's memory
};

/// The most one file may take: a buffer of its size and a tree several times
/// larger must fit in the memory the process may use, so that a huge or
/// sparse file fails at once instead of filling memory and swap first.
/// Found once for the process.
uint64_t LargestXMLFile();

/// Loads the file at Path into Doc, replacing its content; with Keep, only the
/// top-level elements Keep names and what the rules keep below them. On
/// failure Doc is empty and the result says why: the file cannot be opened or
/// read, is not a regular file, is empty, does not parse, or memory runs out
/// (also for a file larger than memory could hold). Never blocks on a FIFO or
/// device and never throws. Logs nothing.
/// With Places, where every built element began is recorded there. Elements
/// nested deeper than MaxDepth make the load fail.
[[nodiscard]] LoadResult LoadXMLFile(const std::string& Path, pugi::xml_document& Doc,
                                     const std::vector<KeepRule>* Keep = nullptr, ElementPlaces* Places = nullptr,
                                     unsigned MaxDepth = MaxXMLDepth);

/// Loads the bytes of Text as if they were the content of a file. Scan picks
/// the way long runs are scanned; every way loads alike.
[[nodiscard]] LoadResult LoadXMLString(const std::string& Text, pugi::xml_document& Doc,
                                       const std::vector<KeepRule>* Keep = nullptr, ElementPlaces* Places = nullptr,
                                       ScanPath Scan = ScanPath::Best, unsigned MaxDepth = MaxXMLDepth);

/// Reads the stream Path names ("-": standard input; a pipe, FIFO or device)
/// to its end, or to its first NUL byte (where the load fails), into Bytes,
/// within the most one file may take, for
/// LoadXMLString to load; the result says why it could not be read. A stream
/// can be read once only, so a load that must be tried again loads Bytes.
[[nodiscard]] LoadResult ReadXMLStream(const std::string& Path, std::string& Bytes);
