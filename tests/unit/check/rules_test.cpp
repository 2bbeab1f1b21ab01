// tests/unit/check/rules_test.cpp: the checker's rules on the smallest inputs that show each edge.
#include "check/rules.h"

#include <gtest/gtest.h>

namespace {

// Size is compared just for rows with Reads set; the 0 in failing rows is filler, so nothing here
// fixes what ReadSize leaves in its output on failure.
struct SizeCase {
  std::string Text;
  bool Reads;
  uint64_t Size;
};

// The whole text has to be a number: "12a" and " 12" fail instead of giving 12. The last two rows
// stand on either side of the 64-bit limit: 2^64 - 1 reads, and one more fails rather than
// wrapping to 0. "$80" fails here, although "$2000" gives no finding in the geometry test below.
TEST(ReadSize, DecimalOrHexadecimalOnly) {
  const SizeCase Cases[] = {
      {"128", true, 128},
      {"0x80", true, 128},
      {"0X1f", true, 31},
      {"0", true, 0},
      {"", false, 0},
      {"0x", false, 0},
      {"12a", false, 0},
      {" 12", false, 0},
      {"-1", false, 0},
      {"1e3", false, 0},
      {"0xG", false, 0},
      {"$80", false, 0},
      {"18446744073709551615", true, UINT64_MAX},
      {"18446744073709551616", false, 0},
  };
  for (const SizeCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    uint64_t Size = 0;
    EXPECT_EQ(Case.Reads, ReadSize(Case.Text, Size));
    if (Case.Reads) {
      EXPECT_EQ(Case.Size, Size);
    }
  }
}

// The messages of one part description file's findings, and its device.
struct Checked {
  // Kept in the order the checker reported them, and the tests compare the whole list, so an extra
  // finding or a changed order fails too.
  std::vector<std::string> Messages;
  DeviceFacts Device;
  // What CheckPartDescription returned; the tests below expect false where the message says the
  // aggregate skips the file.
  bool Written;
};

// EXPECT_TRUE is used because gtest's ASSERT macros need a function returning void. After a failed
// load the check therefore still runs, on whatever the document holds.
Checked Check(const std::string& Xml) {
  pugi::xml_document DocIn;
  ElementPlaces Places;
  EXPECT_TRUE(LoadXMLString(Xml, DocIn, nullptr, &Places));
  std::vector<Finding> Findings;
  Checked Result;
  Result.Written = CheckPartDescription("p.xml", DocIn, Places, Findings, Result.Device);
  // Path and place are dropped here, so these tests do not notice a finding reported at the wrong
  // element.
  for (const Finding& Item : Findings) Result.Messages.push_back(Item.Check + ": " + Item.Message);
  return Result;
}

// The pieces are pasted in as raw XML without escaping: Signature is a run of child elements such
// as <A>$1E</A>, and More lands after ADMIN, inside AVRPART.
std::string Part(const std::string& Name, const std::string& Signature, const std::string& More = "") {
  return "<AVRPART><ADMIN><PART_NAME>" + Name + "</PART_NAME><SIGNATURE>" + Signature + "</SIGNATURE></ADMIN>" + More +
         "</AVRPART>";
}

// Value is compared even when HasSignature is false, so a part without signature bytes has to
// leave it at 0.
struct SignatureCase {
  std::string Bytes;
  bool HasSignature;
  uint32_t Value;
  std::vector<std::string> Messages;
};

// Each readable byte multiplies the value so far by 256 and is added: 0x1E, 0x95, 0x0F give
// 0x1E950F. A byte left out does not shift the rest, so $1E followed by $ZZ stays 0x1E, not
// 0x1E00.
TEST(CheckPartDescription, SignatureBytesReadAsTheAggregateReadsThem) {
  const SignatureCase Cases[] = {
      {"<A>$1E</A><B>$95</B><C>$0F</C>", true, 0x1E950F, {}},
      {"<A>0x1e</A><B>ff</B>", true, 0x1EFF, {}},
      {"<A>$1E</A><B>$ZZ</B>",
       true,
       0x1E,
       {"signature: signature byte <B> \"$ZZ\" does not read as hexadecimal and is left out of the signature"}},
      {"<A/><B>$01</B>", true, 0x01, {"signature: signature byte <A> has no text and is left out of the signature"}},
      {"", false, 0, {"signature: device \"ATmega8\" has no signature bytes"}},
      {"<A>$1</A><B>$1E95</B>", true, 0x1F95, {}},  // 1 * 256 + 0x1E95: bytes are not checked to be bytes
  };
  for (const SignatureCase& Case : Cases) {
    SCOPED_TRACE(Case.Bytes);
    const Checked Result = Check(Part("ATmega8", Case.Bytes));
    EXPECT_EQ(Case.Messages, Result.Messages);
    EXPECT_EQ(Case.HasSignature, Result.Device.HasSignature);
    EXPECT_EQ(Case.Value, Result.Device.Signature);
  }
}

struct GeometryCase {
  std::string Memory, Programming;
  std::vector<std::string> Messages;
};

// 8192 is 128 pages of 64, while 8100 is 126 pages with 36 bytes over. A page size of 0 gets its
// own finding in place of the remainder one. A size without its page size passes, but an
// unreadable page size is reported even with no flash size beside it.
TEST(CheckPartDescription, GeometryReadsTheScalarFields) {
  const GeometryCase Cases[] = {
      {"<PROG_FLASH>8192</PROG_FLASH>", "<FlashPageSize>64</FlashPageSize>", {}},
      {"<PROG_FLASH>$2000</PROG_FLASH>", "<FlashPageSize>$40</FlashPageSize>", {}},
      {"<PROG_FLASH>8100</PROG_FLASH>",
       "<FlashPageSize>64</FlashPageSize>",
       {"geometry: flash size 8100 is not a whole number of flash pages of 64 bytes"}},
      {"<EEPROM>512</EEPROM>", "<EepromPageSize>0</EepromPageSize>", {"geometry: EEPROM page size is 0"}},
      {"<EEPROM>5 12</EEPROM>",
       "<EepromPageSize>4</EepromPageSize>",
       {"geometry: EEPROMSize \"5 12\" is not a number"}},
      {"<PROG_FLASH>8192</PROG_FLASH>", "", {}},
      {"", "<FlashPageSize>x</FlashPageSize>", {"geometry: FlashPageSize \"x\" is not a number"}},
  };
  for (const GeometryCase& Case : Cases) {
    SCOPED_TRACE(Case.Memory + Case.Programming);
    // The signature byte is there to keep the "no signature bytes" finding out of Messages.
    const Checked Result =
        Check(Part("ATmega8", "<A>$1E</A>",
                   "<MEMORY>" + Case.Memory + "</MEMORY><PROGRAMMING>" + Case.Programming + "</PROGRAMMING>"));
    EXPECT_EQ(Case.Messages, Result.Messages);
  }
}

// Each input also has a signature fault, either no bytes or the unreadable $ZZ, so a checker that
// went on after the bad name would add a second message.
TEST(CheckPartDescription, AnInvalidNameIsTheOnlyFinding) {
  const Checked Empty = Check(Part("", ""));
  EXPECT_FALSE(Empty.Written);
  EXPECT_EQ(std::vector<std::string>{"device-name: the device name is empty; the aggregate skips this file"},
            Empty.Messages);
  const Checked Digit = Check(Part("$1E", "<A>$ZZ</A>"));
  EXPECT_FALSE(Digit.Written) << "the dollar rule makes \"0x1E\", which is no name";
  EXPECT_EQ(
      std::vector<std::string>{
          "device-name: device name \"0x1E\" cannot be an element name; the aggregate skips this file"},
      Digit.Messages);
  const Checked OtherTop = Check("<AVRPARTS><ADMIN><PART_NAME>ATmegaA</PART_NAME></ADMIN></AVRPARTS>");
  EXPECT_FALSE(OtherTop.Written);
  EXPECT_EQ(std::vector<std::string>{"device-name: the top-level element is \"AVRPARTS\", not \"AVRPART\", so there "
                                     "is no device name; the aggregate skips this file"},
            OtherTop.Messages);
}

// Signature 0 stands for no signature, so this helper cannot build a device whose signature is
// really zero.
DeviceFacts Device(const std::string& Name, const std::string& Path, uint32_t Signature = 0) {
  DeviceFacts Facts;
  Facts.Name = Name;
  Facts.Path = Path;
  Facts.Place = {1, 1};
  Facts.HasSignature = Signature != 0;
  Facts.Signature = Signature;
  return Facts;
}

std::vector<std::string> Where(const std::vector<Finding>& Findings) {
  std::vector<std::string> Paths;
  for (const Finding& Item : Findings) Paths.push_back(Item.Path + " " + Item.Check);
  return Paths;
}

// Names are compared byte for byte, as element names and XPath name tests are.
TEST(CrossFileChecks, NamesCompareExactly) {
  // a.xml and c.xml are the same device, b.xml differs from them in case and has no signature, and
  // d.xml is another device with their signature.
  const std::vector<DeviceFacts> Devices = {Device("ATmega8", "a.xml", 0x1E9307), Device("ATMEGA8", "b.xml"),
                                            Device("ATmega8", "c.xml", 0x1E9307),
                                            Device("ATtiny\xE9", "d.xml", 0x1E9307)};
  std::vector<Finding> Findings;
  CheckDuplicateDevices(Devices, Findings);
  EXPECT_EQ((std::vector<std::string>{"a.xml duplicate-device", "c.xml duplicate-device"}), Where(Findings));
  // The checks append to the list, so it is emptied before each one.
  Findings.clear();
  CheckSharedSignatures(Devices, Findings);
  EXPECT_EQ((std::vector<std::string>{"a.xml shared-signature", "d.xml shared-signature"}), Where(Findings))
      << "the second file of a device shares no signature with itself";

  // The first three entries match a device exactly and give nothing, and Nothing is ignored
  // because it is not under Devices. That leaves two findings, in document order.
  pugi::xml_document MergeIn;
  ElementPlaces Places;
  ASSERT_TRUE(
      LoadXMLString("<Devices><ATmega8/><ATMEGA8/><ATtiny\xE9/><ATTINY\xE9/><atmega8x/></Devices>"
                    "<Other><Nothing/></Other>",
                    MergeIn, nullptr, &Places));
  Findings.clear();
  CheckMergeEntries("m.xml", MergeIn, Places, {}, Devices, Findings);
  // ASSERT stops the test here if the count is wrong, before the indexing below could run past the
  // end.
  ASSERT_EQ(2u, Findings.size());
  EXPECT_EQ("merge entry \"ATTINY\xE9\" names no device found; the device \"ATtiny\xE9\" differs in case",
            Findings[0].Message);
  EXPECT_EQ("merge entry \"atmega8x\" names no device found", Findings[1].Message);
  // A skipped file of the entry's name, in any case, or that gives its device name, may have given it.
  for (const SkippedFile& File : {SkippedFile{"parts/ATmega8X.xml", ""}, SkippedFile{"parts/x.xml", "atmega8x"}}) {
    Findings.clear();
    // other.xml is a decoy placed first: it matches the entry neither by file name nor by device
    // name, so the message has to name the second file.
    CheckMergeEntries("m.xml", MergeIn, Places, {{"parts/other.xml", ""}, File}, Devices, Findings);
    ASSERT_EQ(2u, Findings.size());
    EXPECT_EQ(
        "merge entry \"atmega8x\" names no device found; \"" + File.Path + "\", which the aggregate skips, may give it",
        Findings[1].Message);
  }
}

}  // namespace
