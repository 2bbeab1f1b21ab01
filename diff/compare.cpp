// diff/compare.cpp: matching elements among their siblings and walking the matched trees side by side.
#include "diff/compare.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <tuple>
#include <unordered_map>

namespace {

const char* const TimeStampAttribute = "DateTimeOfAggregation";

// How an element is told apart from its siblings: its name, its "name"
// attribute where siblings are told apart by it, and which of the siblings
// alike it is.
struct SiblingKey {
  std::string_view Name;
  std::string_view Label;
  bool HasLabel = false;
  unsigned Occurrence = 1;  // among the siblings of the same name and label, from 1
  bool Repeated = false;    // several siblings on one side have this name and label
};

bool SameKind(const SiblingKey& A, const SiblingKey& B) {
  return A.Name == B.Name && A.HasLabel == B.HasLabel && A.Label == B.Label;
}

bool KeyLess(const SiblingKey& A, const SiblingKey& B) {
  return std::tie(A.Name, A.HasLabel, A.Label, A.Occurrence) < std::tie(B.Name, B.HasLabel, B.Label, B.Occurrence);
}

// The path step of an element: Name, [@name='label'] and [k] where they are needed.
std::string Segment(const SiblingKey& Key) {
  std::string Out(Key.Name);
  if (Key.HasLabel) {
    const char Quote = Key.Label.find('\'') == std::string_view::npos ? '\'' : '"';
    Out += "[@name=";
    Out += Quote;
    Out += Key.Label;
    Out += Quote;
    Out += ']';
  }
  if (Key.Repeated) Out += "[" + std::to_string(Key.Occurrence) + "]";
  return Out;
}

struct Keyed {
  SiblingKey Key;
  pugi::xml_node Node;
};

// The element children of Parent, keyed, in key order; document order among
// those of one kind, which gives their occurrences.
std::vector<Keyed> KeyedChildren(const pugi::xml_node& Parent, bool ByLabel) {
  std::vector<Keyed> Children;
  for (pugi::xml_node Child = Parent.first_child(); Child; Child = Child.next_sibling()) {
    if (Child.type() != pugi::node_element) continue;
    Keyed Item;
    Item.Key.Name = Child.name();
    Item.Node = Child;
    if (const pugi::xml_attribute Label = ByLabel ? Child.attribute("name") : pugi::xml_attribute()) {
      Item.Key.Label = Label.value();
      Item.Key.HasLabel = true;
    }
    Children.push_back(Item);
  }
  std::stable_sort(Children.begin(), Children.end(),
                   [](const Keyed& A, const Keyed& B) { return KeyLess(A.Key, B.Key); });
  for (size_t First = 0; First < Children.size();) {
    size_t End = First + 1;
    while (End < Children.size() && SameKind(Children[First].Key, Children[End].Key)) ++End;
    for (size_t i = First; i < End; ++i) {
      Children[i].Key.Occurrence = static_cast<unsigned>(i - First + 1);
      Children[i].Key.Repeated = End - First > 1;
    }
    First = End;
  }
  return Children;
}

// An element and its counterpart on the other side; one of them is null when
// the element is on one side only.
struct Counterpart {
  SiblingKey Key;
  pugi::xml_node Old;
  pugi::xml_node New;
};

std::vector<Counterpart> MatchChildren(const pugi::xml_node& OldParent, const pugi::xml_node& NewParent, bool ByLabel) {
  const std::vector<Keyed> OldChildren = KeyedChildren(OldParent, ByLabel);
  const std::vector<Keyed> NewChildren = KeyedChildren(NewParent, ByLabel);
  std::vector<Counterpart> Pairs;
  Pairs.reserve(std::max(OldChildren.size(), NewChildren.size()));
  size_t i = 0, k = 0;
  while (i < OldChildren.size() || k < NewChildren.size()) {
    const bool OldFirst =
        k == NewChildren.size() || (i < OldChildren.size() && KeyLess(OldChildren[i].Key, NewChildren[k].Key));
    const bool NewFirst =
        i == OldChildren.size() || (k < NewChildren.size() && KeyLess(NewChildren[k].Key, OldChildren[i].Key));
    if (OldFirst) {
      Pairs.push_back({OldChildren[i].Key, OldChildren[i].Node, {}});
      ++i;
    } else if (NewFirst) {
      Pairs.push_back({NewChildren[k].Key, {}, NewChildren[k].Node});
      ++k;
    } else {
      Pairs.push_back({OldChildren[i].Key, OldChildren[i].Node, NewChildren[k].Node});
      Pairs.back().Key.Repeated = OldChildren[i].Key.Repeated || NewChildren[k].Key.Repeated;
      ++i, ++k;
    }
  }
  return Pairs;
}

bool IsText(const pugi::xml_node& Node) { return Node.type() == pugi::node_pcdata || Node.type() == pugi::node_cdata; }

pugi::xml_node NextText(pugi::xml_node Node) {
  while (Node && !IsText(Node)) Node = Node.next_sibling();
  return Node;
}

// The text of Element as the review shows and compares it: its texts in
// order, those that only comments split joined as one, the others by a blank.
std::string JoinedTexts(const pugi::xml_node& Element) {
  std::string Joined;
  bool Split = false;  // something other than a comment came since the last text
  for (pugi::xml_node Child = Element.first_child(); Child; Child = Child.next_sibling()) {
    if (!IsText(Child)) {
      Split = Split || Child.type() != pugi::node_comment;
      continue;
    }
    if (Split && !Joined.empty()) Joined += ' ';
    Joined += Child.value();
    Split = false;
  }
  return Joined;
}

// Whether A and B hold the same text as JoinedTexts makes it, so that two
// sides that differ never print alike and two that read alike are no change.
// Most elements hold one text or none, compared where it lies.
bool SameTexts(const pugi::xml_node& A, const pugi::xml_node& B) {
  const pugi::xml_node TextA = NextText(A.first_child());
  const pugi::xml_node TextB = NextText(B.first_child());
  if (!TextA || !TextB) return !TextA && !TextB;
  if (!NextText(TextA.next_sibling()) && !NextText(TextB.next_sibling())) {
    return std::strcmp(TextA.value(), TextB.value()) == 0;
  }
  return JoinedTexts(A) == JoinedTexts(B);
}

bool HasElementChild(const pugi::xml_node& Element) {
  for (pugi::xml_node Child = Element.first_child(); Child; Child = Child.next_sibling()) {
    if (Child.type() == pugi::node_element) return true;
  }
  return false;
}

// What an element on one side only shows: its text, when it holds text and no element.
std::optional<std::string> OneSidedValue(const pugi::xml_node& Element) {
  if (!Element || HasElementChild(Element) || !NextText(Element.first_child())) return std::nullopt;
  return JoinedTexts(Element);
}

bool SameAttributes(const pugi::xml_node& A, const pugi::xml_node& B) {
  pugi::xml_attribute AttributeA = A.first_attribute();
  pugi::xml_attribute AttributeB = B.first_attribute();
  while (AttributeA && AttributeB) {
    if (std::strcmp(AttributeA.name(), AttributeB.name()) != 0 ||
        std::strcmp(AttributeA.value(), AttributeB.value()) != 0) {
      return false;
    }
    AttributeA = AttributeA.next_attribute();
    AttributeB = AttributeB.next_attribute();
  }
  return !AttributeA && !AttributeB;
}

// The attributes of an element, but for the one to skip.
std::vector<pugi::xml_attribute> AttributesOf(const pugi::xml_node& Element, const char* Skip) {
  std::vector<pugi::xml_attribute> Attributes;
  for (pugi::xml_attribute Attribute = Element.first_attribute(); Attribute; Attribute = Attribute.next_attribute()) {
    if (!Skip || std::strcmp(Attribute.name(), Skip) != 0) Attributes.push_back(Attribute);
  }
  return Attributes;
}

// The attributes of one side by name, each name's in the order they stand,
// taken one at a time: matching stays linear however many there are.
class AttributesByName {
 public:
  explicit AttributesByName(const std::vector<pugi::xml_attribute>& Attributes) {
    for (size_t i = 0; i < Attributes.size(); ++i) Names_[Attributes[i].name()].Indices.push_back(i);
  }

  /// The index of the first attribute named Name not taken yet; npos when none is left.
  size_t Take(std::string_view Name) {
    const auto Found = Names_.find(Name);
    if (Found == Names_.end() || Found->second.Next == Found->second.Indices.size()) return std::string_view::npos;
    return Found->second.Indices[Found->second.Next++];
  }

 private:
  struct Occurrences {
    std::vector<size_t> Indices;
    size_t Next = 0;
  };
  std::unordered_map<std::string_view, Occurrences> Names_;
};

ChangePlace PlaceOf(const AggregateDocument& Document, const pugi::xml_node& Element) {
  if (!Element) return {};
  const ElementPlaces::Place Place = Document.Places.Of(Element);
  return {Place.Line, Place.Column};
}

// One walk: a device, or Configuration, compared with its counterpart.
// Levels hold the matched children of each element on the way down, so that
// the path of the pair in hand is the current pair of every level; the walk
// needs no recursion however deep the documents nest.
class TreeWalk {
 public:
  TreeWalk(const AggregateDocument& Old, const AggregateDocument& New, const Change& Subject,
           std::vector<Change>& Changes)
      : Old_(Old), New_(New), Subject_(Subject), Changes_(Changes) {}

  void Compare(const pugi::xml_node& OldRoot, const pugi::xml_node& NewRoot, const char* SkipAttribute) {
    CompareOwn(OldRoot, NewRoot, SkipAttribute);
    Levels_.push_back({MatchChildren(OldRoot, NewRoot, true)});
    while (!Levels_.empty()) {
      Level& Top = Levels_.back();
      if (Top.Next == Top.Pairs.size()) {
        Levels_.pop_back();
        continue;
      }
      const Counterpart Pair = Top.Pairs[Top.Next++];
      if (!Pair.Old || !Pair.New) {
        Add(Pair.Old ? ChangeKind::Removed : ChangeKind::Added, CurrentPath(), OneSidedValue(Pair.Old),
            OneSidedValue(Pair.New), Pair.Old, Pair.New);
        continue;
      }
      CompareOwn(Pair.Old, Pair.New, nullptr);
      std::vector<Counterpart> Children = MatchChildren(Pair.Old, Pair.New, true);
      if (!Children.empty()) Levels_.push_back({std::move(Children)});
    }
  }

 private:
  struct Level {
    std::vector<Counterpart> Pairs;
    size_t Next = 0;
  };

  // The path from the walk's root to the pair in hand.
  std::string CurrentPath() const {
    std::string Path;
    for (const Level& Step : Levels_) {
      if (!Path.empty()) Path += '/';
      Path += Segment(Step.Pairs[Step.Next - 1].Key);
    }
    return Path;
  }

  static std::string Below(const std::string& Path, const std::string& Step) {
    return Path.empty() ? Step : Path + "/" + Step;
  }

  void CompareOwn(const pugi::xml_node& OldElement, const pugi::xml_node& NewElement, const char* SkipAttribute) {
    if (SkipAttribute || !SameAttributes(OldElement, NewElement)) {
      CompareAttributes(OldElement, NewElement, SkipAttribute);
    }
    if (!SameTexts(OldElement, NewElement)) {
      Add(ChangeKind::Changed, CurrentPathOrRoot(), JoinedTexts(OldElement), JoinedTexts(NewElement), OldElement,
          NewElement);
    }
  }

  std::string CurrentPathOrRoot() const { return Levels_.empty() ? "" : CurrentPath(); }

  // Attributes matched by name; of several of one name, by occurrence.
  void CompareAttributes(const pugi::xml_node& OldElement, const pugi::xml_node& NewElement, const char* Skip) {
    const std::string Path = CurrentPathOrRoot();
    std::vector<pugi::xml_attribute> NewAttributes = AttributesOf(NewElement, Skip);
    AttributesByName NewByName(NewAttributes);
    for (const pugi::xml_attribute& OldAttribute : AttributesOf(OldElement, Skip)) {
      const std::string Step = Below(Path, std::string("@") + OldAttribute.name());
      const size_t Match = NewByName.Take(OldAttribute.name());
      if (Match == std::string_view::npos) {
        Add(ChangeKind::Removed, Step, std::string(OldAttribute.value()), std::nullopt, OldElement, NewElement);
        continue;
      }
      if (std::strcmp(NewAttributes[Match].value(), OldAttribute.value()) != 0) {
        Add(ChangeKind::Changed, Step, std::string(OldAttribute.value()), std::string(NewAttributes[Match].value()),
            OldElement, NewElement);
      }
      NewAttributes[Match] = pugi::xml_attribute();
    }
    for (const pugi::xml_attribute& NewAttribute : NewAttributes) {
      if (!NewAttribute) continue;
      Add(ChangeKind::Added, Below(Path, std::string("@") + NewAttribute.name()), std::nullopt,
          std::string(NewAttribute.value()), OldElement, NewElement);
    }
  }

  void Add(ChangeKind Kind, const std::string& Within, std::optional<std::string> OldValue,
           std::optional<std::string> NewValue, const pugi::xml_node& OldElement, const pugi::xml_node& NewElement) {
    Change Item = Subject_;
    Item.Kind = Kind;
    Item.Within = Within;
    Item.Old = std::move(OldValue);
    Item.New = std::move(NewValue);
    Item.OldPlace = PlaceOf(Old_, OldElement);
    Item.NewPlace = PlaceOf(New_, NewElement);
    Changes_.push_back(std::move(Item));
  }

  const AggregateDocument& Old_;
  const AggregateDocument& New_;
  const Change& Subject_;
  std::vector<Change>& Changes_;
  std::vector<Level> Levels_;
};

void CompareDevices(const AggregateDocument& Old, const AggregateDocument& New, std::vector<Change>& Changes) {
  for (const Counterpart& Pair : MatchChildren(Old.DevicesElement, New.DevicesElement, false)) {
    Change Subject;
    Subject.Device = std::string(Pair.Key.Name);
    Subject.DeviceOccurrence = Pair.Key.Occurrence;
    Subject.Root = Segment(Pair.Key);
    if (!Pair.Old || !Pair.New) {
      Subject.Kind = Pair.Old ? ChangeKind::Removed : ChangeKind::Added;
      Subject.OldPlace = PlaceOf(Old, Pair.Old);
      Subject.NewPlace = PlaceOf(New, Pair.New);
      Changes.push_back(std::move(Subject));
      continue;
    }
    TreeWalk(Old, New, Subject, Changes).Compare(Pair.Old, Pair.New, TimeStampAttribute);
  }
}

void CompareConfiguration(const AggregateDocument& Old, const AggregateDocument& New, std::vector<Change>& Changes) {
  Change Subject;
  Subject.InConfiguration = true;
  Subject.Root = "Configuration";
  TreeWalk(Old, New, Subject, Changes).Compare(Old.ConfigurationElement, New.ConfigurationElement, nullptr);
}

}  // namespace

std::vector<Change> CompareAggregates(const AggregateDocument& Old, const AggregateDocument& New) {
  std::vector<Change> Changes;
  CompareDevices(Old, New, Changes);
  CompareConfiguration(Old, New, Changes);
  return Changes;
}
