// app/source_date.cpp: one fixed time stamp for every device element.
#include "app/source_date.h"

#include "extract/logging.h"
#include "extract/wx_conversion.h"
#include "platform/clock.h"

#include <wx/intl.h>
#include <wx/log.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>

bool FormatSourceDateEpoch(const std::string& Value, std::string& Time) {
  // At most 19 digits keeps Seconds below 10^19, which a uint64_t holds, so the multiplication in
  // the loop cannot wrap.
  if (Value.empty() || Value.size() > 19) return false;
  uint64_t Seconds = 0;
  for (char c : Value) {
    if (c < '0' || c > '9') return false;
    Seconds = Seconds * 10 + static_cast<uint64_t>(c - '0');
  }
  // Nineteen digits can still exceed the signed range: 9999999999999999999 passes the length test
  // but is above 9223372036854775807, and the cast to time_t needs a value that fits.
  if (Seconds > static_cast<uint64_t>(INT64_MAX)) return false;
  const std::time_t Instant = static_cast<std::time_t>(Seconds);
  std::tm Utc;
  char Text[64];
  if (!platform::UtcTime(Instant, Utc)) return false;
  if (std::strftime(Text, sizeof Text, "%Y-%m-%d %H:%M:%S", &Utc) == 0) return false;
  // Time is assigned only once every step has succeeded, so a rejected value leaves the caller's
  // string as it was.
  Time = Text;
  return true;
}

bool ReadSourceDateEpoch(std::string& FixedAggregationTime) {
  const char* Value = std::getenv("SOURCE_DATE_EPOCH");
  if (!Value || !*Value) return true;
  if (!FormatSourceDateEpoch(Value, FixedAggregationTime)) {
    LogError("SOURCE_DATE_EPOCH \"%s\" is not a number of seconds since 1970-01-01.", Value);
    return false;
  }
  LogVerbose("Using the time \"%s\" from SOURCE_DATE_EPOCH for every device.", FixedAggregationTime);
  return true;
}
