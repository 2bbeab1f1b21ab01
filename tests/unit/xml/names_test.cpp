// tests/unit/xml/names_test.cpp: the one rule for name bytes, and its users agreeing with it.
#include "xml/names.h"
#include "extract/device.h"
#include "extract/merge.h"
#include "xml/load.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
  std::string Name;
  bool IsName;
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
     true},
    {"a\x7F", true},
    {"\x80", true},
    {"caf\xE9", true},
    {"a/b", false},
    {"a\x1F", false},
    {"a\"b", false},
};

class NameRuleTest : public testing::TestWithParam<NameCase> {};

// The loader reads an element of that name exactly when the device record
// accepts it as a device name.
TEST_P(NameRuleTest, LoaderAndDeviceRecordAgree) {
  const NameCase& Case = GetParam();
  EXPECT_EQ(Case.IsName, IsXMLName(Case.Name));
  EXPECT_EQ(Case.IsName, IsValidDeviceName(Case.Name));
  pugi::xml_document Doc;
  EXPECT_EQ(Case.IsName, bool(LoadXMLString("<" + Case.Name + "/>", Doc)));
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
