// tests/unit/app/source_date_test.cpp: which SOURCE_DATE_EPOCH values name an instant.
#include "app/source_date.h"

#include <gtest/gtest.h>

namespace {

// Feeds decimal strings to FormatSourceDateEpoch and checks both its verdict and the text it
// writes: 86400 seconds is one day after the epoch, and leading zeros do not change that.
TEST(FormatSourceDateEpoch, DecimalSecondsOnly) {
  const std::pair<std::string, std::string> Good[] = {
      {"0", "1970-01-01 00:00:00"},
      {"86400", "1970-01-02 00:00:00"},
      {"1218998120", "2008-08-17 18:35:20"},
      {"0000000086400", "1970-01-02 00:00:00"},
  };
  for (const auto& [Value, Want] : Good) {
    std::string Time;
    EXPECT_TRUE(FormatSourceDateEpoch(Value, Time)) << Value;
    EXPECT_EQ(Want, Time) << Value;
  }
  // The largest signed 64-bit value, 9223372036854775807, is refused along with its successor, so
  // fitting in 64 bits is not enough.
  for (const char* Bad : {"", "-1", "+1", " 1", "1 ", "1.5", "0x10", "abc", "9223372036854775808",
                          "99999999999999999999", "9223372036854775807"}) {
    std::string Time;
    EXPECT_FALSE(FormatSourceDateEpoch(Bad, Time)) << Bad;
  }
}

}  // namespace
