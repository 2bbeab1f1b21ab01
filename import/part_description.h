// import/part_description.h: the part description documents an ATDF document gives, one a device.
#pragma once

#include "xml/load.h"

#include <pugixml.hpp>

#include <memory>
#include <string>
#include <vector>

/// One device of an ATDF document: its part description document, or why it
/// has none.
struct ImportedDevice {
  std::string Name;                              // the device's name; empty when it has none
  std::unique_ptr<pugi::xml_document> PartFile;  // null when Problem says why
  std::string Problem;                           // "the device has no signature", ...
  std::vector<std::string> Sections;             // the sections written, for the verbose log
};

/// What of an ATDF file the import reads, for the loader to build and no more: the variants,
/// each device's address spaces and property groups, and the modules FUSE, LOCKBIT and LOCK.
/// The peripherals' register descriptions, most of a file, are checked but not built.
const std::vector<KeepRule>& AtdfKeepRules();

/// Whether Atdf is an ATDF document: its first top-level element is
/// avr-tools-device-file. When it is not, Problem says what it holds.
bool IsAtdf(const pugi::xml_document& Atdf, std::string& Problem);

/// The devices of the ATDF document Atdf (devices/device), in order, each
/// written as a part description document (top-level element AVRPART) that
/// begins with the comment Provenance. A device without a name or without
/// signature bytes gets no document. Logs nothing.
std::vector<ImportedDevice> ImportDevices(const pugi::xml_document& Atdf, const std::string& Provenance);

/// The comment every part description file this program writes begins with,
/// up to the source: "Written by partdesc-import VERSION from ".
std::string ProvenancePrefix();

/// What that comment begins with in every version: "Written by partdesc-import ".
extern const char ProvenanceMark[];
