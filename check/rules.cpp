// check/rules.cpp: each check over the readings the aggregate itself makes.
#include "check/rules.h"

#include "extract/device.h"
#include "extract/fuses.h"
#include "extract/key_lookup.h"
#include "platform/directory.h"
#include "xml/ascii.h"
#include "xml/message_text.h"
#include "xml/xpath.h"

#include <charconv>
#include <map>
#include <set>

namespace {

// Turns what is read from part descriptions and the merge file into findings, each with a path, a
// place, a severity and a message. CheckPartDescription runs once for each loaded file and fills
// in a DeviceFacts; the signature, enum and geometry checks run only when the device name is
// valid. The checks across files work on the collected DeviceFacts, so they need all files done,
// in the order that decides which device of a group is named as the first. CheckMergeEntries also
// needs the skipped files. The checks only append to Findings and print nothing.
Finding At(const std::string& Path, ElementPlaces::Place Place, Severity Level, const char* Check,
           std::string Message) {
  return {Path, Place.Line, Place.Column, Level, Check, std::move(Message)};
}

std::string Quoted(const std::string& Text) { return "\"" + OneLine(Text) + "\""; }

// Where a finding about the file's device goes: PART_NAME, else the root element.
ElementPlaces::Place DevicePlace(const pugi::xml_document& DocIn, const ElementPlaces& Places) {
  const pugi::xml_node PartName = SelectFirstNode(DocIn.document_element(), PartNamePath);
  return Places.Of(PartName ? PartName : DocIn.document_element());
}

// Needs Device.Name and Device.Place filled in already, since the finding for a device without
// signature bytes uses both. Sets Device.Signature and Device.HasSignature, which
// CheckSharedSignatures reads once all files are done.
void CheckSignature(const std::string& Path, const pugi::xml_document& DocIn, const ElementPlaces& Places,
                    std::vector<Finding>& Findings, DeviceFacts& Device) {
  const SignatureReading Reading = ReadSignature(DocIn);
  Device.Signature = Reading.Value;
  if (Reading.Bytes.empty()) {
    Findings.push_back(At(Path, Device.Place, Severity::Warning, "signature",
                          "device " + Quoted(Device.Name) + " has no signature bytes"));
    return;
  }
  for (const SignatureByte& Byte : Reading.Bytes) {
    // One readable byte is enough, and a later unreadable one does not take it back: if only the
    // second of three bytes reads, HasSignature ends true and two warnings are added. With none
    // readable it stays false, which keeps the device out of the shared-signature groups.
    Device.HasSignature = Device.HasSignature || Byte.Read;
    if (Byte.Read) continue;
    const std::string Element = "<" + std::string(Byte.Element.name()) + ">";
    Findings.push_back(At(Path, Places.Of(Byte.Element), Severity::Warning, "signature",
                          Byte.HasText
                              ? "signature byte " + Element + " " + Quoted(Byte.Text) +
                                    " does not read as hexadecimal and is left out of the signature"
                              : "signature byte " + Element + " has no text and is left out of the signature"));
  }
}

std::string Describe(const pugi::xml_node& Element) {
  // A missing attribute is a null handle and tests false; an attribute that is there but empty
  // tests true and is shown as name="".
  const pugi::xml_attribute Name = Element.attribute("name");
  if (!Name) return "<" + std::string(Element.name()) + ">";
  return "<" + std::string(Element.name()) + " name=\"" + Name.value() + "\">";
}

void CheckEnums(const std::string& Path, const pugi::xml_document& DocIn, const ElementPlaces& Places,
                const std::string& DeviceName, std::vector<Finding>& Findings) {
  // Built once and used for both memory spaces, so a FUSE field and a LOCKBIT field are looked up
  // among the same enumerators.
  const EnumeratorIndex Enumerators = IndexEnumerators(DocIn, DeviceName);
  for (const char* memspace : {"FUSE", "LOCKBIT"}) {
    const pugi::xml_node Template = FirstRegisterTemplate(DocIn, memspace, DeviceName);
    for (const pugi::xml_node& Field : ElementsWithEnum(Template)) {
      const std::string Value = Field.attribute("enum").value();
      // Asks only whether the name exists, so a name found several times passes too. Each failing
      // field gets its own finding at its own place, even when two fields name the same unknown
      // enum.
      if (FindEnumerator(Enumerators, Value).Count > 0) continue;
      Findings.push_back(At(Path, Places.Of(Field), Severity::Warning, "enum",
                            std::string(memspace) + " bit field " + Describe(Field) + " names enum " + Quoted(Value) +
                                ", which no enumerator of the device's templates has"));
    }
  }
}

// A scalar field as the geometry check sees it; a value that is there but is
// no number is a finding of its own.
struct SizeField {
  // False both for text that is no number and for empty text; only the first of these is reported.
  bool IsNumber = false;
  // Means something only when IsNumber is true: for "12ab" ReadSize stores 12 before it returns
  // false.
  uint64_t Value = 0;
  ElementPlaces::Place Place;
};

// Adds a finding only for text that is there and is no number, so an absent or empty element
// passes silently here and merely keeps CheckPages from comparing.
SizeField ReadSizeField(const std::string& Path, const pugi::xml_document& DocIn, const ElementPlaces& Places,
                        const char* Element, std::vector<Finding>& Findings) {
  const ScalarField& Field = ScalarFieldOf(Element);
  std::string Text;
  GetXMLKeyText(DocIn, Field.Path, Text);
  SizeField Size;
  Size.IsNumber = ReadSize(Text, Size.Value);
  Size.Place = Places.Of(SelectFirstNode(DocIn.document_element(), Field.Path));
  if (!Text.empty() && !Size.IsNumber) {
    Findings.push_back(At(Path, Size.Place, Severity::Warning, "geometry",
                          std::string(Element) + " " + Quoted(Text) + " is not a number"));
  }
  return Size;
}

// A memory size against its page size, read as the scalar fields are.
void CheckPages(const std::string& Path, const pugi::xml_document& DocIn, const ElementPlaces& Places,
                const char* SizeElement, const char* PageSizeElement, const std::string& Memory,
                std::vector<Finding>& Findings) {
  // Both fields are read before either is tested, so that two bad values give two findings in one
  // run.
  const SizeField Size = ReadSizeField(Path, DocIn, Places, SizeElement, Findings);
  const SizeField PageSize = ReadSizeField(Path, DocIn, Places, PageSizeElement, Findings);
  if (!Size.IsNumber || !PageSize.IsNumber) return;
  // Has to come before the remainder is taken, as an integer remainder by zero is undefined.
  // Otherwise a size of 4096 with pages of 64 leaves 0 and passes, while 4100 leaves 4 and is
  // reported at the size element.
  if (PageSize.Value == 0) {
    Findings.push_back(At(Path, PageSize.Place, Severity::Warning, "geometry", Memory + " page size is 0"));
  } else if (Size.Value % PageSize.Value != 0) {
    Findings.push_back(At(Path, Size.Place, Severity::Warning, "geometry",
                          Memory + " size " + std::to_string(Size.Value) + " is not a whole number of " + Memory +
                              " pages of " + std::to_string(PageSize.Value) + " bytes"));
  }
}

std::string PlaceText(const DeviceFacts& Device) {
  return FilePlace(Device.Path, Device.Place.Line, Device.Place.Column);
}

// Why a device name is none: a top-level element other than AVRPART, where
// no name is looked for, an empty name, or one that is no element name.
std::string InvalidNameReason(const pugi::xml_document& DocIn, const std::string& Name) {
  // Null when the document has no root element; the test of Top below then falls through to the
  // plain message about an empty name.
  const pugi::xml_node Top = DocIn.document_element();
  if (Name.empty() && Top && std::string(Top.name()) != "AVRPART") {
    return "the top-level element is " + Quoted(Top.name()) + ", not \"AVRPART\", so there is no device name";
  }
  if (Name.empty()) return "the device name is empty";
  return "device name " + Quoted(Name) + " cannot be an element name";
}

}  // namespace

bool ReadSize(const std::string& Text, uint64_t& Size) {
  // The size must be above 2 so that a bare "0x" is not taken as a prefix with no digits; it is
  // then read as decimal, stops at the "x" and fails.
  const bool Hex = Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X');
  const size_t Start = Hex ? 2 : 0;
  const char* const Last = Text.data() + Text.size();
  // Digits only: from_chars takes no sign, blank or prefix for an unsigned number.
  const auto [End, Error] = std::from_chars(Text.data() + Start, Last, Size, Hex ? 16 : 10);
  // Both tests are needed. "12ab" gives no error but stops at "a", so End is not Last;
  // 18446744073709551616, one past the largest 64-bit value, is consumed whole but gives a range
  // error. Empty text fails as an invalid argument.
  return Error == std::errc() && End == Last;
}

const std::vector<std::string>& CheckNames() {
  // These spellings must stay the same as the check names given to At and set in LoadFinding,
  // because LeaveOut in the checker's run selects findings by that name.
  static const std::vector<std::string> Names = {
      "load", "device-name", "duplicate-device", "shared-signature", "signature", "merge-unmatched",
      "enum", "geometry"};
  return Names;
}

// Line and column come from the loader's result and not from an ElementPlaces, as there is no
// usable document to look an element up in.
Finding LoadFinding(const std::string& Path, const LoadResult& Result) {
  return {Path, Result.Line, Result.Column, Severity::Error, "load", "does not load: " + Result.Reason};
}

bool CheckPartDescription(const std::string& Path, const pugi::xml_document& DocIn, const ElementPlaces& Places,
                          std::vector<Finding>& Findings, DeviceFacts& Device) {
  // Path, Name and Place are set before the name is judged. On a false return the caller still
  // takes Name from Device, to match merge entries with the skipped file.
  Device.Path = Path;
  Device.Name = ReadDeviceName(DocIn);
  Device.Place = DevicePlace(DocIn, Places);
  // An unusable name ends the checks of this file, so such a file gives one "device-name" finding
  // and no signature, enum or geometry findings.
  if (!IsValidDeviceName(Device.Name)) {
    Findings.push_back(At(Path, Device.Place, Severity::Error, "device-name",
                          InvalidNameReason(DocIn, Device.Name) + "; the aggregate skips this file"));
    return false;
  }
  CheckSignature(Path, DocIn, Places, Findings, Device);
  CheckEnums(Path, DocIn, Places, Device.Name, Findings);
  CheckPages(Path, DocIn, Places, "FlashSize", "FlashPageSize", "flash", Findings);
  CheckPages(Path, DocIn, Places, "EEPROMSize", "EEPROMPageSize", "EEPROM", Findings);
  return true;
}

// Groups name their first member only, so that a report grows with the number
// of files, not with its square.
void CheckDuplicateDevices(const std::vector<DeviceFacts>& Devices, std::vector<Finding>& Findings) {
  // Holds pointers into Devices, so that vector must not change while the groups are in use.
  // Groups come out in name order, but within one the files keep the order of Devices, which makes
  // front() the file listed first.
  std::map<std::string, std::vector<const DeviceFacts*>> ByName;
  for (const DeviceFacts& Device : Devices) ByName[Device.Name].push_back(&Device);
  for (const auto& [Name, Group] : ByName) {
    if (Group.size() < 2) continue;
    const DeviceFacts& First = *Group.front();
    const std::string Files = std::to_string(Group.size()) + " files";
    Findings.push_back(At(First.Path, First.Place, Severity::Error, "duplicate-device",
                          "device " + Quoted(Name) + " is given by " + Files + "; the aggregate lists this one first"));
    // Starts at 1 because the first file has its own finding above. Three files with one name thus
    // give three findings: one for the first, and two that point back at it.
    for (size_t i = 1; i < Group.size(); ++i) {
      Findings.push_back(At(Group[i]->Path, Group[i]->Place, Severity::Error, "duplicate-device",
                            "device " + Quoted(Name) + " is also given by " + PlaceText(First) +
                                ", which the aggregate lists first (" + Files + " in all)"));
    }
  }
}

void CheckSharedSignatures(const std::vector<DeviceFacts>& Devices, std::vector<Finding>& Findings) {
  std::map<uint32_t, std::vector<const DeviceFacts*>> BySignature;
  std::set<std::pair<uint32_t, std::string>> Seen;  // a device given twice counts once
  for (const DeviceFacts& Device : Devices) {
    // The second member of insert's result is true only for a new pair of signature and name. If
    // device A comes from two files and device B shares its signature, the group holds the first A
    // and B and the text says 2 devices, not 3. The second A is left to CheckDuplicateDevices.
    if (Device.HasSignature && Seen.insert({Device.Signature, Device.Name}).second) {
      BySignature[Device.Signature].push_back(&Device);
    }
  }
  for (const auto& [Signature, Group] : BySignature) {
    if (Group.size() < 2) continue;
    const DeviceFacts& First = *Group.front();
    const std::string Shared = ", which " + std::to_string(Group.size()) + " devices share";
    Findings.push_back(At(First.Path, First.Place, Severity::Warning, "shared-signature",
                          "device " + Quoted(First.Name) + " has the signature " + SignatureText(Signature) + Shared));
    for (size_t i = 1; i < Group.size(); ++i) {
      Findings.push_back(At(Group[i]->Path, Group[i]->Place, Severity::Warning, "shared-signature",
                            "device " + Quoted(Group[i]->Name) + " has the signature " + SignatureText(Signature) +
                                " of " + Quoted(First.Name) + " (" + PlaceText(First) + ")" + Shared));
    }
  }
}

namespace {

// The file name of Path without its directory and its ".xml".
std::string FileStem(const std::string& Path) {
  // The 4 cut off below is the length of ".xml": "parts/Abc1.xml" gives "Abc1", and a name without
  // that extension is kept whole.
  std::string Name = platform::FileNameOf(Path);
  if (platform::HasExtension(Name, ".xml")) Name.resize(Name.size() - 4);
  return Name;
}

// The skipped files by the names of the devices they may give: the device
// name each gives, and its file name without ".xml", in lower case; looked up
// once for each unmatched entry.
class SkippedFiles {
 public:
  // Keeps pointers to the elements of Skipped, so that vector must outlive this object and stay
  // unchanged.
  explicit SkippedFiles(const std::vector<SkippedFile>& Skipped) {
    for (const SkippedFile& File : Skipped) {
      // A file that did not load has no device name and can be found by its file name only.
      // emplace keeps the entry already there, so when two skipped files share a key the first one
      // in Skipped is named.
      if (!File.Name.empty()) ByDeviceName_.emplace(File.Name, &File);
      ByLowerStem_.emplace(AsciiLower(FileStem(File.Path)), &File);
    }
  }

  // The skipped file that may have given the device Name, or null.
  const SkippedFile* Of(const std::string& Name) const {
    // The exact device name is tried first, since what a file says of itself is better evidence
    // than its file name; only the second lookup ignores case.
    const auto Named = ByDeviceName_.find(Name);
    if (Named != ByDeviceName_.end()) return Named->second;
    const auto Stemmed = ByLowerStem_.find(AsciiLower(Name));
    return Stemmed != ByLowerStem_.end() ? Stemmed->second : nullptr;
  }

 private:
  std::map<std::string, const SkippedFile*> ByDeviceName_, ByLowerStem_;
};

}  // namespace

void CheckMergeEntries(const std::string& Path, const pugi::xml_document& MergeIn, const ElementPlaces& Places,
                       const std::vector<SkippedFile>& Skipped, const std::vector<DeviceFacts>& Devices,
                       std::vector<Finding>& Findings) {
  const SkippedFiles SkippedBy(Skipped);
  std::set<std::string> Names;
  // Maps the lower-case form to the name as the device spells it, for the message. When two
  // devices differ in case only, the first in Devices is kept.
  std::map<std::string, std::string> NamesByLower;
  for (const DeviceFacts& Device : Devices) {
    Names.insert(Device.Name);
    NamesByLower.emplace(AsciiLower(Device.Name), Device.Name);
  }
  for (const pugi::xml_node& Section : MergeIn.children("Devices")) {
    for (const pugi::xml_node& Entry : Section.children()) {
      // Comments and text between the entries are nodes too and are passed over. The match is
      // exact: with a device "Abc1", an entry "ABC1" is reported.
      if (Entry.type() != pugi::node_element || Names.count(Entry.name())) continue;
      std::string Message = "merge entry " + Quoted(Entry.name()) + " names no device found";
      const auto Similar = NamesByLower.find(AsciiLower(Entry.name()));
      // This hint and the one about a skipped file are independent, so one message can carry both.
      if (Similar != NamesByLower.end()) Message += "; the device " + Quoted(Similar->second) + " differs in case";
      if (const SkippedFile* File = SkippedBy.Of(Entry.name())) {
        Message += "; " + Quoted(File->Path) + ", which the aggregate skips, may give it";
      }
      Findings.push_back(At(Path, Places.Of(Entry), Severity::Warning, "merge-unmatched", Message));
    }
  }
}
