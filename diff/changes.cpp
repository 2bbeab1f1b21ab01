// diff/changes.cpp: ordering and counting changes.
#include "diff/changes.h"

#include <algorithm>
#include <tuple>

std::string FullPath(const Change& Item) { return Item.Within.empty() ? Item.Root : Item.Root + "/" + Item.Within; }

void SortChanges(std::vector<Change>& Changes) {
  // false orders before true, which puts Configuration last. Changes with equal keys keep the
  // order they were found in.
  std::stable_sort(Changes.begin(), Changes.end(), [](const Change& A, const Change& B) {
    return std::tie(A.InConfiguration, A.Device, A.DeviceOccurrence, A.Within) <
           std::tie(B.InConfiguration, B.Device, B.DeviceOccurrence, B.Within);
  });
}

// A device counts as changed at the first change of its run, so its changes must be adjacent:
// three for one device and one for the next give DevicesChanged 2. A Changed item with empty
// Within is the device element's own text, and counts here too.
ChangeCounts CountChanges(const std::vector<Change>& Changes) {
  ChangeCounts Counts;
  const Change* PreviousDevice = nullptr;
  for (const Change& Item : Changes) {
    if (Item.InConfiguration) {
      ++Counts.ConfigurationChanges;
    } else if (Item.Within.empty() && Item.Kind != ChangeKind::Changed) {
      ++(Item.Kind == ChangeKind::Added ? Counts.DevicesAdded : Counts.DevicesRemoved);
    } else if (!PreviousDevice || PreviousDevice->Device != Item.Device ||
               PreviousDevice->DeviceOccurrence != Item.DeviceOccurrence) {
      ++Counts.DevicesChanged;
    }
    if (!Item.InConfiguration) PreviousDevice = &Item;
  }
  return Counts;
}
