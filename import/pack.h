// import/pack.h: the ATDF files of a device pack (.atpack, a zip archive), read with libzip.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

/// What a pack's index (its .pdsc) names it: vendor, name, and the version of the newest
/// release (the first listed).
struct PackInfo {
  std::string Vendor;
  std::string Name;
  std::string Version;
};

/// One ATDF file of a pack: its name in the archive ("atdf/ATtiny1614.atdf"), which is never
/// made a path, and its bytes; or why it could not be read.
struct PackMember {
  std::string Name;
  std::string Bytes;
  std::string Problem;  // "" when read
};

/// What is done with each ATDF file of a pack, in turn.
using MemberVisit = std::function<void(const PackInfo& Info, const PackMember& Member)>;

/// Reads the pack whose bytes are Archive: its index, then its atdf/*.atdf members one at a
/// time in the byte order of their names, each read only when its uncompressed size is at most
/// Largest, and handed to Visit. False, with Problem, before any member, when the bytes are no
/// zip archive, the archive is damaged, or it holds no .pdsc index at its top (or one that does
/// not say the pack's vendor, name and version).
bool ReadPack(const std::string& Archive, uint64_t Largest, const MemberVisit& Visit, std::string& Problem);
