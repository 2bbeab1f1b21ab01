// platform/clock.h: broken-down time of an instant, local and UTC.
#pragma once

#include <ctime>

namespace platform {

/// The instant Seconds as local time, and as UTC; false when it cannot be told.
bool LocalTime(std::time_t Seconds, std::tm& Time);
bool UtcTime(std::time_t Seconds, std::tm& Time);

}  // namespace platform
