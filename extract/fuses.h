// extract/fuses.h: the fuse and lock-bit register templates of a device, with the enumerators they name.
#pragma once

#include "extract/options.h"

#include <pugixml.hpp>

#include "extract/matches.h"

#include <string>
#include <string_view>
#include <vector>

/// The path of the register templates of memory space memspace, as logged.
std::string RegisterTemplatesPath(const std::string& memspace, const std::string& DeviceName);

/// The register templates that path selects: how many and the first in
/// document order, found by walking the tree.
Matches FindRegisterTemplates(const pugi::xml_document& XMLDocument, const std::string& memspace,
                              const std::string& DeviceName);

/// The "enum" attributes of Element and of every element inside it, in
/// document order, as "descendant-or-self::*/@enum" selects them.
std::vector<pugi::xml_attribute> EnumAttributes(const pugi::xml_node& Element);

/// The elements whose "enum" attributes EnumAttributes gives, in the same order.
std::vector<pugi::xml_node> ElementsWithEnum(const pugi::xml_node& Element);

/// The first register template of memory space memspace that FuseAnLockBits
/// copies; null when there is none.
pugi::xml_node FirstRegisterTemplate(const pugi::xml_document& XMLDocument, const std::string& memspace,
                                     const std::string& DeviceName);

/// Values in ascending byte order, each once.
std::vector<std::string_view> SortedDistinct(std::vector<std::string_view> Values);

/// The enumerators of the device's templates by name: for each, how many and
/// the first, as "<templates>/enumerator[@name="value"]" selects them. The
/// names point into XMLDocument.
using EnumeratorIndex = NameIndex;
EnumeratorIndex IndexEnumerators(const pugi::xml_document& XMLDocument, const std::string& DeviceName);

/// The enumerators an "enum" value names. A value holding a double quote ends
/// the expression's literal early, so it names none.
Matches FindEnumerator(const EnumeratorIndex& Index, std::string_view Value);

/// FindEnumerator for each of Values, many at once (NameIndex::FindAll).
std::vector<Matches> FindEnumerators(const EnumeratorIndex& Index, const std::vector<std::string_view>& Values);

/// Appends to Element a copy of the first register template of memory space
/// memspace ("FUSE" or "LOCKBIT") in XMLDocument, then a copy of the first
/// enumerator named by each distinct "enum" value of that template, in
/// ascending byte order of the values. For a device whose name begins with
/// "ATxmega", only modules of class "NVM" are searched. Element is empty when
/// passed; unless dumping, it holds the copies printed (ChildCopies). Logs
/// verbose messages; dumps what it finds with the dump switch.
void FuseAnLockBits(const pugi::xml_document& XMLDocument, pugi::xml_node Element, const std::string& memspace,
                    const std::string& DeviceName, const ExtractOptions& Options);
