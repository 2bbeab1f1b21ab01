// platform/windows/clock.cpp: the C runtime's localtime_s and gmtime_s, safe on any thread.
#include "platform/clock.h"

namespace platform {

bool LocalTime(std::time_t Seconds, std::tm& Time) { return localtime_s(&Time, &Seconds) == 0; }

bool UtcTime(std::time_t Seconds, std::tm& Time) { return gmtime_s(&Time, &Seconds) == 0; }

}  // namespace platform
