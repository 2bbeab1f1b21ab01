// diff/report.cpp: text, gnu and JSON reports of changes.
#include "diff/report.h"

#include "common/json.h"
#include "xml/message_text.h"

namespace {

// How a kind of change is named in gnu and JSON lines, and marked in text.
struct KindWords {
  const char* Name;
  const char* Marker;
};

// Each kind maps to fixed words that need no escaping. Changed leaves the switch for the final
// return, and its marker is empty because the "old -> new" form already tells it from an addition
// or a removal.
KindWords WordsFor(ChangeKind Kind) {
  switch (Kind) {
    case ChangeKind::Added:
      return {"added", "+ "};
    case ChangeKind::Removed:
      return {"removed", "- "};
    case ChangeKind::Changed:
      break;
  }
  return {"changed", ""};
}

// "path: old -> new", "path: value" or "path", as a line shows them.
std::string Described(const Change& Item, const std::string& Path) {
  // A change shows both sides even when one has no value: the missing side prints as empty text,
  // so a value "5" that came from nothing reads "path:  -> 5".
  if (Item.Kind == ChangeKind::Changed) {
    return TerminalText(Path) + ": " + TerminalText(Item.Old.value_or("")) + " -> " +
           TerminalText(Item.New.value_or(""));
  }
  // An addition has its value on the new side and a removal on the old one. An empty value still
  // prints the colon; an absent one leaves the path alone.
  const std::optional<std::string>& Value = Item.Kind == ChangeKind::Added ? Item.New : Item.Old;
  return Value ? TerminalText(Path) + ": " + TerminalText(*Value) : TerminalText(Path);
}

// The occurrence is compared too, so that two devices sharing one element name get separate
// headings.
bool SameSubject(const Change& A, const Change& B) {
  return A.InConfiguration == B.InConfiguration && A.Device == B.Device && A.DeviceOccurrence == B.DeviceOccurrence;
}

// A Changed item with an empty Within concerns the device element itself, so it goes as a line
// under the "~" heading instead of standing alone.
bool IsWholeDevice(const Change& Item) {
  return !Item.InConfiguration && Item.Within.empty() && Item.Kind != ChangeKind::Changed;
}

std::string JsonNumber(unsigned long Line) { return Line ? std::to_string(Line) : "null"; }

std::string JsonValue(const std::optional<std::string>& Value) { return Value ? JsonString(*Value) : "null"; }

}  // namespace

std::string FormatText(const std::vector<Change>& Changes) {
  std::string Out;
  for (size_t i = 0; i < Changes.size(); ++i) {
    const Change& Item = Changes[i];
    if (IsWholeDevice(Item)) {
      Out += WordsFor(Item.Kind).Marker + TerminalText(Item.Root) + "\n";
      continue;
    }
    // Only the previous change is looked at, so the changes of one device must be adjacent;
    // unsorted input would repeat its heading.
    if (i == 0 || !SameSubject(Changes[i - 1], Item)) {
      Out += (Item.InConfiguration ? "" : "~ ") + TerminalText(Item.Root) + "\n";
    }
    Out += "    " + std::string(WordsFor(Item.Kind).Marker) +
           Described(Item, Item.Within.empty() ? Item.Root : Item.Within) + "\n";
  }
  return Out;
}

std::string FormatGnu(const std::vector<Change>& Changes, const std::string& OldPath, const std::string& NewPath) {
  std::string Out;
  for (const Change& Item : Changes) {
    const bool Removed = Item.Kind == ChangeKind::Removed;
    const ChangePlace& Place = Removed ? Item.OldPlace : Item.NewPlace;
    Out += TerminalText(FilePlace(Removed ? OldPath : NewPath, Place.Line, Place.Column)) + ": " +
           WordsFor(Item.Kind).Name + ": " + Described(Item, FullPath(Item)) + "\n";
  }
  return Out;
}

std::string FormatJson(const std::vector<Change>& Changes) {
  std::string Out = "[";
  for (size_t i = 0; i < Changes.size(); ++i) {
    const Change& Item = Changes[i];
    // The separator goes before each object, so no comma trails the last one, and an empty list
    // closes as "[]" on a single line.
    Out += i ? ",\n  " : "\n  ";
    Out += std::string("{\"kind\": \"") + WordsFor(Item.Kind).Name +
           "\", \"device\": " + (Item.InConfiguration ? "null" : JsonString(Item.Device)) +
           ", \"path\": " + JsonString(FullPath(Item)) + ", \"old\": " + JsonValue(Item.Old) +
           ", \"new\": " + JsonValue(Item.New) + ", \"old_line\": " + JsonNumber(Item.OldPlace.Line) +
           ", \"new_line\": " + JsonNumber(Item.NewPlace.Line) + "}";
  }
  return Out + (Changes.empty() ? "]\n" : "\n]\n");
}

std::string FormatChanges(ReportFormat Format, const std::vector<Change>& Changes, const std::string& OldPath,
                          const std::string& NewPath) {
  switch (Format) {
    case ReportFormat::Gnu:
      return FormatGnu(Changes, OldPath, NewPath);
    case ReportFormat::Json:
      return FormatJson(Changes);
    case ReportFormat::Text:
      break;
  }
  return FormatText(Changes);
}
