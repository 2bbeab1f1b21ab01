// xml/places.cpp: where the elements a load built began, as lines and columns.
#include "xml/load.h"

#include <algorithm>
#include <cstring>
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

// Elements are recorded in document order, so one pass over the buffer,
// line feed to line feed, places them all. Line ends are normalised by now.
void ElementPlaces::Locate(const char* Buffer) {
  Places_.reserve(Offsets_.size());
  unsigned long Line = 1;
  size_t LineStart = 0;
  for (const auto& [Element, Offset] : Offsets_) {
    const char* From = Buffer + LineStart;
    while (const char* LineFeed = static_cast<const char*>(std::memchr(From, '\n', Buffer + Offset - From))) {
      ++Line;
      From = LineFeed + 1;
    }
    LineStart = static_cast<size_t>(From - Buffer);
    Places_.push_back({Element, Place{Line, static_cast<unsigned long>(Offset - LineStart) + 1}});
  }
  std::vector<std::pair<const void*, size_t>>().swap(Offsets_);
  std::sort(Places_.begin(), Places_.end(),
            [](const Located& A, const Located& B) { return ElementBefore(A.Element, B.Element); });
}

void ElementPlaces::Clear() {
  std::vector<std::pair<const void*, size_t>>().swap(Offsets_);
  std::vector<Located>().swap(Places_);
}
