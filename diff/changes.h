// diff/changes.h: one change between two aggregate documents, and the order reports give them in.
#pragma once

#include <optional>
#include <string>
#include <vector>

enum class ChangeKind { Added, Removed, Changed };

/// Where a changed node begins in one of the two documents: its element's
/// line and column, or line 0 when it is not in that document.
struct ChangePlace {
  unsigned long Line = 0;
  unsigned long Column = 0;
};

/// One change. It is about a device, or about the Configuration element when
/// InConfiguration is set. Root is the first step of its path: the device's
/// name, with "[k]" when the name occurs several times, or "Configuration";
/// Within is the rest of the path, "" for a device added or removed whole.
/// Old and New hold the values: a text or an attribute's value, the text of
/// an element added or removed when it holds nothing but text; no value where
/// there is none to show.
struct Change {
  ChangeKind Kind = ChangeKind::Changed;
  bool InConfiguration = false;
  std::string Device;             // the device's name; "" in Configuration
  unsigned DeviceOccurrence = 1;  // which of the devices of that name, from 1
  std::string Root;
  std::string Within;
  std::optional<std::string> Old;
  std::optional<std::string> New;
  ChangePlace OldPlace;
  ChangePlace NewPlace;
};

/// Root and Within joined: "ATmega328P/STK500_2/@stabDelay".
std::string FullPath(const Change& Item);

/// Devices by name (bytewise) and occurrence, then Configuration; within
/// each, by path (bytewise).
void SortChanges(std::vector<Change>& Changes);

/// What the summary counts.
struct ChangeCounts {
  size_t DevicesAdded = 0;
  size_t DevicesRemoved = 0;
  size_t DevicesChanged = 0;
  size_t ConfigurationChanges = 0;
};

/// Counts Changes, which SortChanges has ordered.
ChangeCounts CountChanges(const std::vector<Change>& Changes);
