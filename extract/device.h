// extract/device.h: one device element of the aggregate document, built from one part description file.
#pragma once

#include "extract/options.h"
#include "xml/load.h"

#include <pugixml.hpp>

#include <cstdint>
#include <string>

/// Appends to DevicesElement the device element of DocIn: named after its
/// PART_NAME, with the time stamp, Alias, the device's merge keys from MergeIn,
/// Signature, the nine scalar fields, Fuses, LockBits and copies of the
/// programming-voltage and programmer sections. A file whose PART_NAME is empty
/// or no valid element name gets no element, and a warning naming Path.
void WriteDevice(const pugi::xml_document& DocIn, pugi::xml_node DevicesElement,
                 const pugi::xml_document& MergeIn, const std::string& Path, const ExtractOptions& Options);

/// The parts of a part description file that WriteDevice reads: loading only
/// these gives the same device element as loading the whole file.
const std::vector<KeepRule>& PartDescriptionKeepRules();

/// Appends to ParentElement an element named ElementName whose text is the
/// alias of DeviceName: lower case, with its family prefix shortened.
void WriteAlias(pugi::xml_node ParentElement, const std::string& ElementName, std::string DeviceName);

/// The alias itself.
std::string DeviceAlias(std::string DeviceName);

/// A base-16 number as the C library reads one into 32 bits: leading white
/// space, a sign and "0x" allowed, every character consumed, no overflow.
bool ReadHex32(const std::string& Text, uint32_t& Value);

/// The signature of DocIn's SIGNATURE bytes, as "0x" and upper-case hexadecimal.
std::string ComposeSignature(const pugi::xml_document& DocIn);

/// Whether Name can stand as an element name in the aggregate document.
bool IsValidDeviceName(const std::string& Name);
