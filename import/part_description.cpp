// import/part_description.cpp: ATDF paths read, part description paths written.
#include "import/part_description.h"

#include "common/version.h"
#include "xml/names.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A number as ATDF writes one: hexadecimal after "0x", decimal otherwise.
// False for anything else, an empty text included.
bool ReadNumber(const char* Text, unsigned long long& Value) {
  if (!Text || !*Text) return false;
  char* End = nullptr;
  Value = std::strtoull(Text, &End, 0);
  return End && *End == '\0' && Text[0] != '-';
}

// "$" and the value in upper-case hexadecimal: Digits of them at least.
std::string Dollar(unsigned long long Value, int Digits) {
  char Text[24];
  std::snprintf(Text, sizeof Text, "$%0*llX", Digits, Value);
  return Text;
}

// A speed in Hz as the part description files write it: whole MHz, else kHz, else Hz.
std::string SpeedText(unsigned long long Hertz) {
  if (Hertz % 1000000 == 0) return std::to_string(Hertz / 1000000) + "MHz";
  if (Hertz % 1000 == 0) return std::to_string(Hertz / 1000) + "kHz";
  return std::to_string(Hertz) + "Hz";
}

void AppendText(pugi::xml_node Parent, const char* Name, const std::string& Text) {
  Parent.append_child(Name).append_child(pugi::node_pcdata).set_value(Text.c_str());
}

pugi::xml_node ChildNamed(const pugi::xml_node& Parent, const char* Element, const char* Name) {
  return Parent.find_child_by_attribute(Element, "name", Name);
}

// The property groups of a device, by name.
pugi::xml_node PropertyGroup(const pugi::xml_node& Device, const char* Name) {
  return ChildNamed(Device.child("property-groups"), "property-group", Name);
}

// ADMIN/SIGNATURE: ADDR000 and on, a byte each, from SIGNATURE0 to SIGNATURE2.
bool AppendSignature(const pugi::xml_node& Device, pugi::xml_node Admin) {
  const pugi::xml_node Signatures = PropertyGroup(Device, "SIGNATURES");
  pugi::xml_node Signature;
  for (int Byte = 0; Byte < 3; ++Byte) {
    const std::string Name = "SIGNATURE" + std::to_string(Byte);
    unsigned long long Value = 0;
    if (!ReadNumber(ChildNamed(Signatures, "property", Name.c_str()).attribute("value").value(), Value) ||
        Value > 0xFF) {
      break;
    }
    if (!Signature) Signature = Admin.append_child("SIGNATURE");
    char Element[8];
    std::snprintf(Element, sizeof Element, "ADDR%03d", Byte);
    AppendText(Signature, Element, Dollar(Value, 2));
  }
  return static_cast<bool>(Signature);
}

// The highest speedmax of the file's variants; 0 when none gives one above 0.
unsigned long long HighestSpeed(const pugi::xml_node& Top) {
  unsigned long long Highest = 0;
  for (const pugi::xml_node Variant : Top.child("variants").children("variant")) {
    unsigned long long Speed = 0;
    if (ReadNumber(Variant.attribute("speedmax").value(), Speed) && Speed > Highest) Highest = Speed;
  }
  return Highest;
}

// A memory segment as the part description needs it.
struct Segment {
  pugi::xml_node Node;
  unsigned long long Start = 0, Size = 0, PageSize = 0;
  bool HasPageSize = false;
};

Segment SegmentOf(const pugi::xml_node& Node) {
  Segment Found;
  Found.Node = Node;
  ReadNumber(Node.attribute("start").value(), Found.Start);
  ReadNumber(Node.attribute("size").value(), Found.Size);
  Found.HasPageSize = ReadNumber(Node.attribute("pagesize").value(), Found.PageSize);
  return Found;
}

// The first segment of the device that Wanted takes, in any address space.
template <typename Test>
Segment FindSegment(const pugi::xml_node& Device, const Test& Wanted) {
  for (const pugi::xml_node Space : Device.child("address-spaces").children("address-space")) {
    for (const pugi::xml_node Node : Space.children("memory-segment")) {
      if (Wanted(Space, Node)) return SegmentOf(Node);
    }
  }
  return {};
}

bool IsType(const pugi::xml_node& Node, const char* Type) {
  return std::strcmp(Node.attribute("type").value(), Type) == 0;
}

bool IsExternal(const pugi::xml_node& Node) { return std::strcmp(Node.attribute("external").value(), "true") == 0; }

// The flash: the flash segment at 0 of the address space prog, with the boot
// section beside it where the application section is apart (ATxmega).
Segment Flash(const pugi::xml_node& Device) {
  const auto InProg = [](const pugi::xml_node& Space) {
    return std::strcmp(Space.attribute("name").value(), "prog") == 0;
  };
  Segment Found = FindSegment(Device, [&](const pugi::xml_node& Space, const pugi::xml_node& Node) {
    return InProg(Space) && IsType(Node, "flash") && SegmentOf(Node).Start == 0;
  });
  if (Found.Node && std::strcmp(Found.Node.attribute("name").value(), "APP_SECTION") == 0) {
    const Segment Boot = FindSegment(Device, [&](const pugi::xml_node& Space, const pugi::xml_node& Node) {
      return InProg(Space) && std::strcmp(Node.attribute("name").value(), "BOOT_SECTION") == 0;
    });
    Found.Size += Boot.Size;
  }
  return Found;
}

void AppendMemory(const pugi::xml_node& Device, pugi::xml_node Part, std::vector<std::string>& Sections) {
  const Segment FlashSegment = Flash(Device);
  const Segment Eeprom =
      FindSegment(Device, [](const pugi::xml_node&, const pugi::xml_node& Node) { return IsType(Node, "eeprom"); });
  const Segment InternalRam = FindSegment(Device, [](const pugi::xml_node& Space, const pugi::xml_node& Node) {
    return std::strcmp(Space.attribute("name").value(), "data") == 0 && IsType(Node, "ram") && !IsExternal(Node);
  });
  const Segment ExternalRam = FindSegment(Device, [](const pugi::xml_node&, const pugi::xml_node& Node) {
    return IsType(Node, "ram") && IsExternal(Node);
  });
  pugi::xml_node Memory = Part.append_child("MEMORY");
  if (FlashSegment.Node) AppendText(Memory, "PROG_FLASH", std::to_string(FlashSegment.Size));
  if (Eeprom.Node) AppendText(Memory, "EEPROM", std::to_string(Eeprom.Size));
  for (const auto& [Ram, Name] : {std::pair{InternalRam, "INT_SRAM"}, std::pair{ExternalRam, "EXT_SRAM"}}) {
    if (!Ram.Node) continue;
    pugi::xml_node Element = Memory.append_child(Name);
    AppendText(Element, "SIZE", std::to_string(Ram.Size));
    AppendText(Element, "START_ADDR", Dollar(Ram.Start, 1));
  }
  if (!Memory.first_child()) Part.remove_child(Memory);
  pugi::xml_node Programming = Part.append_child("PROGRAMMING");
  if (FlashSegment.HasPageSize) AppendText(Programming, "FlashPageSize", std::to_string(FlashSegment.PageSize));
  if (Eeprom.HasPageSize) AppendText(Programming, "EepromPageSize", std::to_string(Eeprom.PageSize));
  if (!Programming.first_child()) Part.remove_child(Programming);
  if (Memory) Sections.push_back("MEMORY");
}

// The properties of Group as elements of Section: "Command_parameter" as an
// element Command holding an element parameter with the value, one Command
// element for all its parameters, in the order of the file; a property
// without "_" an element of its own. A name that cannot be an element name
// is left out.
void AppendProperties(const pugi::xml_node& Group, pugi::xml_node Section) {
  for (const pugi::xml_node Property : Group.children("property")) {
    const std::string Name = Property.attribute("name").value();
    const size_t Underscore = Name.find('_');
    const std::string Command = Name.substr(0, Underscore);
    if (!IsWellFormedName(Command)) continue;
    if (Underscore == std::string::npos) {
      AppendText(Section, Command.c_str(), Property.attribute("value").value());
      continue;
    }
    const std::string Parameter = Name.substr(Underscore + 1);
    if (!IsWellFormedName(Parameter)) continue;
    pugi::xml_node Element = Section.child(Command.c_str());
    if (!Element) Element = Section.append_child(Command.c_str());
    AppendText(Element, Parameter.c_str(), Property.attribute("value").value());
  }
}

// A programmer section made of the named groups, those the device has, in
// order; none when it has none of them.
void AppendProgrammer(const pugi::xml_node& Device, pugi::xml_node Settings, const char* Name,
                      const std::vector<std::string>& Groups, std::vector<std::string>& Sections) {
  pugi::xml_node Section;
  for (const std::string& GroupName : Groups) {
    const pugi::xml_node Group = PropertyGroup(Device, GroupName.c_str());
    if (!Group) continue;
    if (!Section) Section = Settings.append_child(Name);
    AppendProperties(Group, Section);
  }
  if (Section) Sections.push_back(std::string("ICE_SETTINGS/") + Name);
}

// The interface groups a programmer reads, for the groups' ending (none, "_STK600"): ISP, then
// PP, or HVSP where the device has that instead.
std::vector<std::string> InterfaceGroups(const pugi::xml_node& Device, const std::string& Ending) {
  const bool Parallel = PropertyGroup(Device, ("PP_INTERFACE" + Ending).c_str());
  return {"ISP_INTERFACE" + Ending, (Parallel ? "PP_INTERFACE" : "HVSP_INTERFACE") + Ending};
}

// The groups whose name ends in Ending, in the order of the file.
std::vector<std::string> GroupsEndingIn(const pugi::xml_node& Device, const std::string& Ending) {
  std::vector<std::string> Groups;
  for (const pugi::xml_node Group : Device.child("property-groups").children("property-group")) {
    const std::string Name = Group.attribute("name").value();
    if (Name.size() > Ending.size() && Name.compare(Name.size() - Ending.size(), Ending.size(), Ending) == 0) {
      Groups.push_back(Name);
    }
  }
  return Groups;
}

void AppendIceSettings(const pugi::xml_node& Device, pugi::xml_node Part, std::vector<std::string>& Sections) {
  pugi::xml_node Settings = Part.append_child("ICE_SETTINGS");
  const std::vector<std::string> Stk500 = InterfaceGroups(Device, "");
  AppendProgrammer(Device, Settings, "STK500_2", Stk500, Sections);
  AppendProgrammer(Device, Settings, "STK600", InterfaceGroups(Device, "_STK600"), Sections);
  AppendProgrammer(Device, Settings, "AVRISPmkII", Stk500, Sections);
  AppendProgrammer(Device, Settings, "AVRDragon", GroupsEndingIn(Device, "_AVRDRAGON"), Sections);
  if (!Settings.first_child()) Part.remove_child(Settings);
}

void CopyAttribute(const pugi::xml_node& From, const char* Name, pugi::xml_node To, const char* As) {
  if (const pugi::xml_attribute Attribute = From.attribute(Name)) To.append_attribute(As) = Attribute.value();
}

// A register template in the shape the aggregate reads: the module's registers as reg elements
// with their bitfields, and its value groups as enumerators.
void AppendTemplate(const pugi::xml_node& Module, const char* Memspace, const char* Class, pugi::xml_node Templates) {
  pugi::xml_node Element = Templates.append_child("module");
  Element.append_attribute("class") = Class;
  pugi::xml_node Registers = Element.append_child("registers");
  Registers.append_attribute("memspace") = Memspace;
  Registers.append_attribute("name") = Module.attribute("name").value();
  for (const pugi::xml_node Group : Module.children("register-group")) {
    for (const pugi::xml_node Register : Group.children("register")) {
      pugi::xml_node Reg = Registers.append_child("reg");
      CopyAttribute(Register, "size", Reg, "size");
      CopyAttribute(Register, "name", Reg, "name");
      CopyAttribute(Register, "offset", Reg, "offset");
      for (const pugi::xml_node Field : Register.children("bitfield")) {
        pugi::xml_node Bitfield = Reg.append_child("bitfield");
        CopyAttribute(Field, "name", Bitfield, "name");
        CopyAttribute(Field, "mask", Bitfield, "mask");
        CopyAttribute(Field, "values", Bitfield, "enum");
        CopyAttribute(Field, "caption", Bitfield, "text");
      }
    }
  }
  for (const pugi::xml_node Group : Module.children("value-group")) {
    pugi::xml_node Enumerator = Element.append_child("enumerator");
    CopyAttribute(Group, "name", Enumerator, "name");
    for (const pugi::xml_node Value : Group.children("value")) {
      pugi::xml_node Enum = Enumerator.append_child("enum");
      CopyAttribute(Value, "value", Enum, "val");
      CopyAttribute(Value, "caption", Enum, "text");
    }
  }
}

// V2/templates: the FUSE module, and LOCKBIT (or LOCK, as AVR Dx and Ex devices have it), of
// class FUSE and LOCKBIT, NVM on an ATxmega device, where the aggregate looks for them there.
void AppendTemplates(const pugi::xml_node& Top, const std::string& DeviceName, pugi::xml_node Part,
                     std::vector<std::string>& Sections) {
  const pugi::xml_node Modules = Top.child("modules");
  const bool Xmega = DeviceName.compare(0, 7, "ATxmega") == 0;
  pugi::xml_node Templates = Part.append_child("V2").append_child("templates");
  const pugi::xml_node Fuse = ChildNamed(Modules, "module", "FUSE");
  if (Fuse) AppendTemplate(Fuse, "FUSE", Xmega ? "NVM" : "FUSE", Templates);
  pugi::xml_node Lock = ChildNamed(Modules, "module", "LOCKBIT");
  if (!Lock) Lock = ChildNamed(Modules, "module", "LOCK");
  if (Lock) AppendTemplate(Lock, "LOCKBIT", Xmega ? "NVM" : "LOCKBIT", Templates);
  if (Fuse) Sections.push_back("fuses");
  if (Lock) Sections.push_back("lock bits");
  if (!Templates.first_child()) Part.remove_child(Templates.parent());
}

ImportedDevice ImportDevice(const pugi::xml_node& Top, const pugi::xml_node& Device, const std::string& Provenance) {
  ImportedDevice Imported;
  Imported.Name = Device.attribute("name").value();
  if (Imported.Name.empty()) {
    Imported.Problem = "the device has no name";
    return Imported;
  }
  auto Document = std::make_unique<pugi::xml_document>();
  Document->append_child(pugi::node_comment).set_value(Provenance.c_str());
  pugi::xml_node Part = Document->append_child("AVRPART");
  pugi::xml_node Admin = Part.append_child("ADMIN");
  AppendText(Admin, "PART_NAME", Imported.Name);
  if (const unsigned long long Speed = HighestSpeed(Top)) AppendText(Admin, "SPEED", SpeedText(Speed));
  if (!AppendSignature(Device, Admin)) {
    Imported.Problem = "the device has no signature (SIGNATURE0 in the property group SIGNATURES)";
    return Imported;
  }
  AppendMemory(Device, Part, Imported.Sections);
  AppendIceSettings(Device, Part, Imported.Sections);
  AppendTemplates(Top, Imported.Name, Part, Imported.Sections);
  Imported.PartFile = std::move(Document);
  return Imported;
}

const char TopName[] = "avr-tools-device-file";

}  // namespace

const std::vector<KeepRule>& AtdfKeepRules() {
  static const std::vector<KeepRule> Rules = {KeepRule::Below(
      TopName, {KeepRule::Whole("variants"),
                KeepRule::Below("devices", {KeepRule::Below("device", {KeepRule::Whole("address-spaces"),
                                                                       KeepRule::Whole("property-groups")})}),
                KeepRule::Below("modules", {KeepRule::Where("module", "name", {"FUSE", "LOCKBIT", "LOCK"})})})};
  return Rules;
}

bool IsAtdf(const pugi::xml_document& Atdf, std::string& Problem) {
  const pugi::xml_node Top = Atdf.document_element();
  if (Top && std::strcmp(Top.name(), TopName) == 0) return true;
  Problem = Top ? std::string("not an ATDF file: its top-level element is ") + Top.name() + ", not " + TopName
                : std::string("not an ATDF file: it holds no element");
  return false;
}

std::vector<ImportedDevice> ImportDevices(const pugi::xml_document& Atdf, const std::string& Provenance) {
  std::vector<ImportedDevice> Devices;
  const pugi::xml_node Top = Atdf.child(TopName);
  for (const pugi::xml_node Device : Top.child("devices").children("device")) {
    Devices.push_back(ImportDevice(Top, Device, Provenance));
  }
  return Devices;
}

const char ProvenanceMark[] = "Written by partdesc-import ";

std::string ProvenancePrefix() { return std::string(ProvenanceMark) + VersionText + " from "; }
