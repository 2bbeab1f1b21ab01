// check/rules.h: what would make the aggregate wrong, read the way the aggregate reads it.
#pragma once

#include "check/findings.h"
#include "xml/load.h"

#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <vector>

/// What the checks across files need of one device that the aggregate writes.
struct DeviceFacts {
  std::string Path;
  ElementPlaces::Place Place;  // of PART_NAME
  std::string Name;
  bool HasSignature = false;  // at least one signature byte reads
  uint32_t Signature = 0;
};

/// A part description file the aggregate skips: it does not load, or the
/// device name it gives (Name) is not one an element can have.
struct SkippedFile {
  std::string Path;
  std::string Name;
};

/// The names of the checks, in the order the manual lists them.
const std::vector<std::string>& CheckNames();

/// A file that does not load: "load", an error, where the loader says.
Finding LoadFinding(const std::string& Path, const LoadResult& Result);

/// The checks of one part description file that loaded: "device-name",
/// "signature", "enum" and "geometry". Returns the device the aggregate
/// writes for it, or false when it writes none.
bool CheckPartDescription(const std::string& Path, const pugi::xml_document& DocIn, const ElementPlaces& Places,
                          std::vector<Finding>& Findings, DeviceFacts& Device);

/// "duplicate-device": every file of a device name that several files give,
/// each but the first pointing at the first, the one the aggregate lists
/// first. Devices are in the order the aggregate writes them.
void CheckDuplicateDevices(const std::vector<DeviceFacts>& Devices, std::vector<Finding>& Findings);

/// "shared-signature": every device whose signature another device has too,
/// each but the first of the group pointing at the first.
void CheckSharedSignatures(const std::vector<DeviceFacts>& Devices, std::vector<Finding>& Findings);

/// "merge-unmatched": every entry under the merge file's top-level Devices
/// elements that names no device, with the skipped file that may have given
/// it: one whose device name, or whose file name without ".xml", is the
/// entry's (the file name in any case of ASCII letters).
void CheckMergeEntries(const std::string& Path, const pugi::xml_document& MergeIn, const ElementPlaces& Places,
                       const std::vector<SkippedFile>& Skipped, const std::vector<DeviceFacts>& Devices,
                       std::vector<Finding>& Findings);

/// A size as the geometry check reads it: decimal digits, or "0x" and
/// hexadecimal digits (the dollar rule has made "$" into "0x"). False for
/// anything else or a value past 64 bits.
bool ReadSize(const std::string& Text, uint64_t& Size);
