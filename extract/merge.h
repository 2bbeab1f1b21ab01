// extract/merge.h: copy sections into the aggregate document: the merge file's
// configuration sections, a device's merge keys, a part description's sections.
#pragma once

#include "extract/matches.h"
#include "extract/options.h"

#include <pugixml.hpp>

#include <string>
#include <string_view>

/// Appends to ParentElementWrite a deep copy of the first element XPath
/// selects from ParentDocumentElement (absolute paths start at its document).
/// The source gives way to the copy: it is emptied child by child as it is
/// copied, so that a large section is never held twice; for a document that
/// is not read there again. Logs the number of matches (verbose) on every
/// call and, with the dump switch, dumps the matched node before copying it.
void CloneSection(pugi::xml_node ParentDocumentElement, const std::string& XPath, pugi::xml_node ParentElementWrite,
                  const ExtractOptions& Options);

/// Appends to ParentIn a copy of every top-level element of MergeFile except
/// those named "Devices", in file order; each is looked up by its name, so a
/// name that occurs k times gives k copies of its first occurrence. A merge
/// file without elements gives nothing. ParentIn is empty when passed; unless
/// dumping, it holds the copies printed (ChildCopies).
void MergeNonDeviceSections(pugi::xml_node ParentIn, const pugi::xml_document& MergeFile,
                            const ExtractOptions& Options);

/// Whether "/" + Name surely parses as XPath, without parsing it.
bool IsPlainName(std::string_view Name);

/// The merge keys of the merge file's device entries, found once for the
/// whole run: for each entry name, what "/Devices/<name>/*" selects (how many
/// elements, and the first). Holds nodes of MergeIn, which must outlive it.
class MergeKeyIndex {
 public:
  explicit MergeKeyIndex(const pugi::xml_document& MergeIn);

  /// What XPath, "/Devices/" + DeviceName + "/*", selects.
  Matches Find(const std::string& DeviceName, const std::string& XPath) const;

 private:
  NameIndex Keys_;
};

/// Appends to DeviceNameElement one element per merge key of the first entry
/// named DeviceName under a top-level "Devices" element that has a child
/// element: the key's name, holding the text of its first child. Keys without
/// such a text are skipped. A device without an entry gets nothing.
void WriteMergeKeys(pugi::xml_node DeviceNameElement, const MergeKeyIndex& MergeKeys, const std::string& DeviceName,
                    const ExtractOptions& Options);
