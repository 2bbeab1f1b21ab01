// extract/device.h: one device element of the aggregate document, built from one part description file.
#pragma once

#include "extract/merge.h"
#include "extract/options.h"
#include "xml/load.h"

#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <vector>

/// Appends to DevicesElement the device element of DocIn: named after its
/// PART_NAME, with the time stamp, Alias, the device's merge keys from MergeKeys,
/// Signature, the nine scalar fields, Fuses, LockBits and copies of the
/// programming-voltage and programmer sections. A file whose PART_NAME is empty
/// or no valid element name gets no element, and a warning naming Path.
/// The copied sections are moved out of DocIn, which is left without them.
void WriteDevice(pugi::xml_document& DocIn, pugi::xml_node DevicesElement, const MergeKeyIndex& MergeKeys,
                 const std::string& Path, const ExtractOptions& Options);

/// How deep the copied sections print: DevicesElement is a top-level element,
/// a device is at depth 1, its sections at 2. Sections held printed are
/// printed at this depth as they load, so WriteDevice throws
/// std::logic_error when DevicesElement is not at depth 0.
constexpr int SectionPrintDepth = 2;

/// The parts of a part description file that WriteDevice reads: loading only
/// these gives the same device element as loading the whole file. With
/// ForWritingOnly, what WriteDevice only writes is held in the least costly
/// form: the sections it copies printed, as they print at SectionPrintDepth
/// (KeepRule::PrintDepth), and no attributes where it reads none. The device
/// element is the same, but there is no tree of those sections to dump.
const std::vector<KeepRule>& PartDescriptionKeepRules(bool ForWritingOnly = false);

/// Appends to ParentElement an element named ElementName whose text is the
/// alias of DeviceName: lower case, with its family prefix shortened.
void WriteAlias(pugi::xml_node ParentElement, const std::string& ElementName, std::string DeviceName);

/// The alias itself.
std::string DeviceAlias(std::string DeviceName);

/// A base-16 number as the C library reads one into 32 bits: leading white
/// space, a sign and "0x" allowed, every character consumed, no overflow.
bool ReadHex32(const std::string& Text, uint32_t& Value);

/// Where the device name is read.
constexpr const char PartNamePath[] = "/AVRPART/ADMIN/PART_NAME";

/// The device name: the text of PART_NAME, with the dollar rule applied.
std::string ReadDeviceName(const pugi::xml_document& DocIn);

/// One element among the signature bytes: Text is its first child's text
/// when it has one, and Value what that text reads as, when Read.
struct SignatureByte {
  pugi::xml_node Element;
  bool HasText = false;
  std::string Text;
  bool Read = false;
  uint32_t Value = 0;
};

/// The signature as it is composed: NodeCount elements match the signature
/// path; Bytes are the first match and the elements after it; Value holds
/// every byte that reads, 8 bits each, in 32 bits.
struct SignatureReading {
  size_t NodeCount = 0;
  std::vector<SignatureByte> Bytes;
  uint32_t Value = 0;
};

/// Reads DocIn's signature bytes. Logs nothing.
SignatureReading ReadSignature(const pugi::xml_document& DocIn);

/// A signature value as the device element writes it: "0x" and upper-case
/// hexadecimal without leading zeros.
std::string SignatureText(uint32_t Value);

/// The signature of DocIn's SIGNATURE bytes, as SignatureText writes it,
/// logging each byte with text (verbose).
std::string ComposeSignature(const pugi::xml_document& DocIn, const ExtractOptions& Options);

/// One of the nine scalar fields of a device element: read from Path,
/// written as Element, logged with Message.
struct ScalarField {
  const char* Path;
  const char* Element;
  const char* Message;
};

extern const ScalarField ScalarFields[9];

/// The scalar field written as Element; std::invalid_argument for a name that
/// is none of them, a fault in the caller.
const ScalarField& ScalarFieldOf(const std::string& Element);

/// Whether Name can stand as an element name in the aggregate document.
bool IsValidDeviceName(const std::string& Name);
