// extract/fuses.h: the fuse and lock-bit register templates of a device, with the enumerators they name.
#pragma once

#include "extract/options.h"

#include <pugixml.hpp>

#include <string>

/// Appends to Element a copy of the first register template of memory space
/// memspace ("FUSE" or "LOCKBIT") in XMLDocument, then a copy of the first
/// enumerator named by each distinct "enum" value of that template, in
/// ascending byte order of the values. For a device whose name begins with
/// "ATxmega", only modules of class "NVM" are searched. Element is empty when
/// passed. Logs verbose messages; dumps what it finds with the dump switch.
void FuseAnLockBits(const pugi::xml_document& XMLDocument, pugi::xml_node Element,
                    const std::string& memspace, const std::string& DeviceName, const ExtractOptions& Options);
