// tests/unit/xml/names_test.cpp: the one rule for name bytes, and its users agreeing with it.
#include "xml/names.h"
#include "extract/device.h"
#include "extract/merge.h"
#include "xml/load.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
  std::string Name;
  bool IsName;               // as the loader reads names (the classic TinyXML reading)
  bool IsDeviceName = true;  // as an element name of the output may be, where IsName
};
void PrintTo(const NameCase& Case, std::ostream* Out) { *Out << Case.Name; }

const NameCase NameCases[] = {
    {"ATmega8", true},
    {"_x", true},
    {"a:b", true},
    {":a", false},
    {"a1-2.3", true},
    {"1a", false},
    {"-a", false},
    {".a", false},
    {"", false},
    {"a b", false},
    {"\x7F"
     "a",
     true, false},
    {"a\x7F", true, false},
    {"\x80", true},
    {"caf\xE9", true},
    {"a/b", false},
    {"a\x1F", false},
    {"a\"b", false},
};

class NameRuleTest : public testing::TestWithParam<NameCase> {};

// The loader reads an element of that name as TinyXML does; the device record
// accepts it as a device name when it is also a name in XML's own rule, which
// leaves DEL (0x7F) out, so that the output stays well-formed.
TEST_P(NameRuleTest, LoaderReadsAndDeviceRecordAccepts) {
  const NameCase& Case = GetParam();
  EXPECT_EQ(Case.IsName, IsXMLName(Case.Name));
  EXPECT_EQ(Case.IsName && Case.IsDeviceName, IsValidDeviceName(Case.Name));
  pugi::xml_document Doc;
  const bool Loaded = bool(LoadXMLString("<" + Case.Name + "/>", Doc));
  EXPECT_EQ(Case.IsName,
            Loaded && Doc.first_child().type() == pugi::node_element && Case.Name == Doc.first_child().name());
}

// A name the merge lookup takes as plain is a name, without ":" or 0x7F,
// which XPath reads otherwise.
TEST_P(NameRuleTest, PlainMergeNamesAreNames) {
  const NameCase& Case = GetParam();
  const bool XPathReadsAlike = Case.Name.find_first_of(":\x7F") == std::string::npos;
  EXPECT_EQ(Case.IsName && XPathReadsAlike, IsPlainName(Case.Name));
}

INSTANTIATE_TEST_SUITE_P(Names, NameRuleTest, testing::ValuesIn(NameCases));

}  // namespace
