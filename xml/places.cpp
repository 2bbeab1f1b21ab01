// xml/places.cpp: where the elements a load built began, as lines and columns.
#include "xml/reader.h"

#include <algorithm>
#include <functional>

namespace {

bool ElementBefore(const void* Element, const void* Other) { return std::less<const void*>()(Element, Other); }

}  // namespace

ElementPlaces::Place ElementPlaces::Of(const pugi::xml_node& Element) const {
  const void* Wanted = Element.internal_object();
  const auto Found =
      std::lower_bound(Places_.begin(), Places_.end(), Wanted,
                       [](const Located& Entry, const void* Key) { return ElementBefore(Entry.Element, Key); });
  return Found == Places_.end() || Found->Element != Wanted ? Place() : Found->At;
}

namespace xml_reader {

// Elements are recorded in document order, so one pass over the buffer
// places them all.
void PlaceRecorder::Locate(ElementPlaces& Places, const char* Buffer) {
  Places.Places_.reserve(Places.Offsets_.size());
  LineCounter Lines(Buffer);
  for (const auto& [Element, Offset] : Places.Offsets_) Places.Places_.push_back({Element, Lines.Of(Buffer + Offset)});
  std::vector<std::pair<const void*, size_t>>().swap(Places.Offsets_);
  std::sort(Places.Places_.begin(), Places.Places_.end(),
            [](const ElementPlaces::Located& A, const ElementPlaces::Located& B) {
              return ElementBefore(A.Element, B.Element);
            });
}

void PlaceRecorder::Clear(ElementPlaces& Places) {
  std::vector<std::pair<const void*, size_t>>().swap(Places.Offsets_);
  std::vector<ElementPlaces::Located>().swap(Places.Places_);
}

}  // namespace xml_reader
