// extract/device.cpp: the device record.
#include "extract/device.h"
#include "extract/logging.h"
#include "extract/wx_conversion.h"

#include "extract/fuses.h"
#include "extract/key_lookup.h"
#include "extract/merge.h"
#include "xml/ascii.h"
#include "xml/names.h"
#include "xml/print.h"
#include "xml/xpath.h"

#include <wx/datetime.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <stdexcept>

namespace {

// Every occurrence, left to right, the scan going on after each replacement.
void ReplaceAll(std::string& Text, const std::string& From, const std::string& To) {
  // The search resumes past the inserted text, so a To that contains From is not replaced again.
  // From must not be empty, since an empty string is found at every position and the loop would
  // not end.
  for (size_t At = Text.find(From); At != std::string::npos; At = Text.find(From, At + To.size())) {
    Text.replace(At, From.size(), To);
  }
}

// Read per device, unless the run fixed one time for all. The clock is read
// for each device, but the text is made once per second: making it converts
// the local time back with mktime, which looks up the time zone's file every
// time, and a run builds many devices within one second.
std::string AggregationTime(const ExtractOptions& Options) {
  if (!Options.FixedAggregationTime.empty()) return Options.FixedAggregationTime;
  static std::mutex Guard;
  // No current clock reading equals -1, so the first call always makes the text.
  static time_t Second = -1;
  static std::string Text;
  const time_t Now = wxDateTime::GetTimeNow();
  // Second and Text are shared by all threads and change together under the lock. The returned
  // copy is made before the lock is released. A thread that read the clock earlier but got the
  // lock later just makes the text again for its own second.
  const std::lock_guard<std::mutex> Lock(Guard);
  if (Now != Second) {
    struct tm Parts;
    const wxDateTime Local(*wxLocaltime_r(&Now, &Parts));  // as wxDateTime::Now() builds it
    Text = StdBytes(Local.FormatISODate() + " " + Local.FormatISOTime());
    Second = Now;
  }
  return Text;
}

// The element's text, its first child's when that is a text node, as a byte.
SignatureByte ReadSignatureByte(const pugi::xml_node& Element) {
  SignatureByte Byte;
  Byte.Element = Element;
  Byte.HasText = FirstChildText(Element, Byte.Text);
  if (!Byte.HasText) return Byte;
  // The dollar rule is applied to a copy, so Byte.Text keeps the text as the document has it,
  // which ComposeSignature logs.
  std::string Value = Byte.Text;
  ApplyDollarRule(Value);
  Byte.Read = ReadHex32(Value, Byte.Value);
  return Byte;
}

}  // namespace

// The order of the rows is the order in which the elements are written to a device. Each message
// takes the value as its one argument.
const ScalarField ScalarFields[] = {
    {"/AVRPART/ADMIN/SPEED", "Speed", "Device Speed: %s "},
    {"/AVRPART/MEMORY/PROG_FLASH", "FlashSize", "Device Flash Size: %s "},
    {"/AVRPART/PROGRAMMING/FlashPageSize", "FlashPageSize", "Device Flash Page Size: %s "},
    {"/AVRPART/MEMORY/EEPROM", "EEPROMSize", "Device EEPROM Size: %s "},
    {"/AVRPART/PROGRAMMING/EepromPageSize", "EEPROMPageSize", "Device EEPROM Page Size: %s "},
    {"/AVRPART/MEMORY/INT_SRAM/SIZE", "SRAMInternalSize", "Device Internal SRAM Size: %s "},
    {"/AVRPART/MEMORY/INT_SRAM/START_ADDR", "SRAMInternalStart", "Device Internal SRAM Start: %s "},
    {"/AVRPART/MEMORY/EXT_SRAM/SIZE", "ExternalRAMSize", "Device External RAM Size: %s "},
    {"/AVRPART/MEMORY/EXT_SRAM/START_ADDR", "ExternalRAMStart", "Device External RAM Start: %s "},
};

// The reference points into the static table and stays valid for the whole run. An unknown name
// throws, as there is no row to stand for it.
const ScalarField& ScalarFieldOf(const std::string& Element) {
  for (const ScalarField& Field : ScalarFields) {
    if (Element == Field.Element) return Field;
  }
  throw std::invalid_argument("no scalar field is written as " + Element);
}

namespace {

void WriteScalarFields(const pugi::xml_document& DocIn, pugi::xml_node DeviceNameElement) {
  std::string Value;
  for (const ScalarField& Field : ScalarFields) {
    GetXMLKeyText(DocIn, Field.Path, Value);
    LogVerbose(Field.Message, Value);
    WriteElement(DeviceNameElement, Field.Element, Value);
  }
}

void WriteFusesAndLockBits(const pugi::xml_document& DocIn, pugi::xml_node DeviceNameElement,
                           const std::string& DeviceName, const ExtractOptions& Options) {
  // The container elements are appended before their contents are looked for, Fuses ahead of
  // LockBits, as the two statements run in that order.
  FuseAnLockBits(DocIn, DeviceNameElement.append_child("Fuses"), "FUSE", DeviceName, Options);
  FuseAnLockBits(DocIn, DeviceNameElement.append_child("LockBits"), "LOCKBIT", DeviceName, Options);
}

// This list drives both the copying at the end of WriteDevice and the keep rules for ICE_SETTINGS,
// so a programmer section added here is also kept at loading. Its order is the order of the
// copies.
const char* const Sections[] = {
    "/AVRPART/PROGVOLT",
    "/AVRPART/ICE_SETTINGS/STK500",
    "/AVRPART/ICE_SETTINGS/STK500_2",
    "/AVRPART/ICE_SETTINGS/STK600",
    "/AVRPART/ICE_SETTINGS/AVRISPmkII",
    "/AVRPART/ICE_SETTINGS/AVRDragon",
};

}  // namespace

namespace {

// The programmer sections below ICE_SETTINGS, held printed.
std::vector<KeepRule> PrintedProgrammerSections() {
  std::vector<KeepRule> Rules;
  for (const char* Section : Sections) {
    const std::string Path = Section;
    const std::string Parent = "/AVRPART/ICE_SETTINGS/";
    // Only paths below ICE_SETTINGS pass: "/AVRPART/ICE_SETTINGS/STK600" yields a rule for
    // "STK600", while PROGVOLT fails the prefix test and gets its own rule in KeepRulesOf.
    if (Path.compare(0, Parent.size(), Parent) == 0) {
      Rules.push_back(KeepRule::Printed(Path.substr(Parent.size()), SectionPrintDepth));
    }
  }
  return Rules;
}

// The rules mirror the paths read in this file and must grow with them: a new path outside these
// branches would find nothing in a document loaded under them.
std::vector<KeepRule> KeepRulesOf(bool ForWritingOnly) {
  // Only texts are read here.
  const auto TextsRead = [ForWritingOnly](const char* Name) {
    return ForWritingOnly ? KeepRule::WithoutAttributes(Name) : KeepRule::Whole(Name);
  };
  const std::vector<KeepRule> IceSettings = ForWritingOnly ? PrintedProgrammerSections() : std::vector<KeepRule>{};
  const KeepRule Registers = KeepRule::Where("registers", "memspace", {"FUSE", "LOCKBIT"});
  return {KeepRule::Below(
      "AVRPART",
      {TextsRead("ADMIN"), TextsRead("MEMORY"), TextsRead("PROGRAMMING"),
       ForWritingOnly ? KeepRule::Printed("PROGVOLT", SectionPrintDepth) : KeepRule::Whole("PROGVOLT"),
       KeepRule::Below("ICE_SETTINGS", IceSettings),
       KeepRule::Below(
           "V2",
           {KeepRule::Below("templates", {KeepRule::Below("module", {Registers, KeepRule::Whole("enumerator")})})})})};
}

}  // namespace

const std::vector<KeepRule>& PartDescriptionKeepRules(bool ForWritingOnly) {
  // Every path WriteDevice evaluates starts at a top-level AVRPART; below
  // V2 only the fuse and lock-bit register templates and the enumerators of
  // modules are read. The sections are only copied, never read.
  static const std::vector<KeepRule> Rules = KeepRulesOf(false);
  static const std::vector<KeepRule> WritingRules = KeepRulesOf(true);
  return ForWritingOnly ? WritingRules : Rules;
}

// The device name becomes an element name in the aggregate, so it has to be well formed as one.
bool IsValidDeviceName(const std::string& Name) { return IsWellFormedName(Name); }

std::string DeviceAlias(std::string DeviceName) {
  static const struct {
    const char* Prefix;
    const char* Short;
  } Families[] = {
      {"at90can", "c"}, {"atmega", "m"},  {"at90pwm", "p"}, {"at86rf", "r"},
      {"attiny", "t"},  {"at90usb", "u"}, {"atxmega", "x"},
  };
  std::string Alias = std::move(DeviceName);
  Alias = AsciiLower(Alias);
  // At most one family applies, and a name outside the table is only lowercased. "ATmega328P"
  // becomes "atmega328p", matches "atmega" and ends as "m328p".
  for (const auto& Family : Families) {
    if (Alias.compare(0, std::strlen(Family.Prefix), Family.Prefix) == 0) {
      ReplaceAll(Alias, Family.Prefix, Family.Short);
      break;
    }
  }
  return Alias;
}

void WriteAlias(pugi::xml_node ParentElement, const std::string& ElementName, std::string DeviceName) {
  const std::string Alias = DeviceAlias(std::move(DeviceName));
  LogVerbose("Device Alias: %s ", Alias);
  WriteElement(ParentElement, ElementName, Alias);
}

// The whole text must be a number: leading white space, one sign and a prefix are accepted, but
// trailing blanks or an empty rest are not. "0x1F" gives 31; "0x" alone fails at the "x". Value is
// written only on success, so a caller keeps its earlier content otherwise.
bool ReadHex32(const std::string& Text, uint32_t& Value) {
  size_t i = 0;
  while (i < Text.size() && (Text[i] == ' ' || (Text[i] >= '\t' && Text[i] <= '\r'))) ++i;
  const bool Negative = i < Text.size() && Text[i] == '-';
  if (i < Text.size() && (Text[i] == '-' || Text[i] == '+')) ++i;
  // "0x" or "0X" is a prefix only when a hexadecimal digit follows it.
  if (i + 2 < Text.size() && Text[i] == '0' && (Text[i + 1] == 'x' || Text[i + 1] == 'X') &&
      DigitValue(Text[i + 2], 16) >= 0) {
    i += 2;
  }
  if (i == Text.size()) return false;
  uint64_t Magnitude = 0;
  for (; i < Text.size(); ++i) {
    const int Digit = DigitValue(Text[i], 16);
    if (Digit < 0) return false;
    Magnitude = Magnitude * 16 + static_cast<uint64_t>(Digit);
    // Checking after every digit keeps Magnitude within 32 bits before the next multiplication by
    // 16, so the 64-bit sum cannot overflow however long the text is. Leading zeros do no harm.
    if (Magnitude > 0xFFFFFFFFu) return false;
  }
  // A negative number wraps modulo 2^32: "-10" has magnitude 16 and gives 0xFFFFFFF0.
  Value = static_cast<uint32_t>(Negative ? 0u - Magnitude : Magnitude);
  return true;
}

SignatureReading ReadSignature(const pugi::xml_document& DocIn) {
  const pugi::xpath_node_set Nodes = SelectNodes(DocIn.document_element(), "/AVRPART/ADMIN/SIGNATURE/*");
  SignatureReading Reading;
  Reading.NodeCount = Nodes.size();
  if (Nodes.empty()) return Reading;
  // The bytes are gathered by walking the siblings from the first match, so comments and texts
  // between the elements turn up here and are passed over.
  for (pugi::xml_node Element = Nodes.first().node(); Element; Element = Element.next_sibling()) {
    if (Element.type() != pugi::node_element) continue;
    Reading.Bytes.push_back(ReadSignatureByte(Element));
    const SignatureByte& Byte = Reading.Bytes.back();
    // Bytes are taken most significant first: 1E, 95, 0F build 0x1E, 0x1E95, 0x1E950F. An element
    // that could not be read stays in Bytes but does not shift the value, so 1E, unreadable, 0F
    // gives 0x1E0F.
    if (Byte.Read) Reading.Value = Reading.Value * 256 + Byte.Value;
  }
  return Reading;
}

std::string SignatureText(uint32_t Value) {
  // The longest result, "0x" with eight digits and the terminator, takes 11 characters. Digits are
  // uppercase and not padded, so zero gives "0x0".
  char Text[16];
  std::snprintf(Text, sizeof Text, "0x%X", static_cast<unsigned>(Value));
  return Text;
}

std::string ComposeSignature(const pugi::xml_document& DocIn, const ExtractOptions& Options) {
  const SignatureReading Reading = ReadSignature(DocIn);
  LogVerbose("There are %s Signature Nodes", Reading.NodeCount);
  for (const SignatureByte& Byte : Reading.Bytes) {
    // Verbose is tested first so that a quiet run skips the call for every byte.
    if (Options.Verbose && Byte.HasText) LogVerbose("Key: \"%s\" Value: \"%s\"", Byte.Element.name(), Byte.Text);
  }
  return SignatureText(Reading.Value);
}

std::string ReadDeviceName(const pugi::xml_document& DocIn) {
  std::string DeviceName;
  GetXMLKeyText(DocIn, PartNamePath, DeviceName);
  return DeviceName;
}

void WriteDevice(pugi::xml_document& DocIn, pugi::xml_node DevicesElement, const MergeKeyIndex& MergeKeys,
                 const std::string& Path, const ExtractOptions& Options) {
  // A device lies one level below DevicesElement and its sections two. Sections held printed carry
  // the indentation of SectionPrintDepth from loading, so at another depth they would be saved
  // misaligned. The check comes before anything is appended.
  if (PrintDepthOf(DevicesElement) + 2 != SectionPrintDepth) {
    throw std::logic_error("devices written where their sections do not print at SectionPrintDepth");
  }
  const std::string DeviceName = ReadDeviceName(DocIn);
  LogVerbose("Device Name: %s ", DeviceName);
  // The name is checked before the element is created, so a skipped document leaves nothing behind
  // in DevicesElement.
  if (!IsValidDeviceName(DeviceName)) {
    LogWarning("Invalid device name \"%s\" in XML file \"%s\", skipping.", DeviceName, Path);
    return;
  }
  // The calls from here on append in sequence, so their order is the order of the elements in the
  // aggregate.
  pugi::xml_node DeviceNameElement = DevicesElement.append_child(DeviceName.c_str());
  DeviceNameElement.append_attribute("DateTimeOfAggregation") = AggregationTime(Options).c_str();
  WriteAlias(DeviceNameElement, "Alias", DeviceName);
  WriteMergeKeys(DeviceNameElement, MergeKeys, DeviceName, Options);

  const std::string Signature = ComposeSignature(DocIn, Options);
  LogVerbose("%s", Signature);
  WriteElement(DeviceNameElement, "Signature", Signature);
  WriteScalarFields(DocIn, DeviceNameElement);
  WriteFusesAndLockBits(DocIn, DeviceNameElement, DeviceName, Options);
  // Sections come last: nothing is read from DocIn once they are moved out.
  for (const char* Section : Sections) CloneSection(DocIn.document_element(), Section, DeviceNameElement, Options);
}
