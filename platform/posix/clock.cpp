// platform/posix/clock.cpp: localtime_r and gmtime_r, safe on any thread.
#include "platform/clock.h"

namespace platform {

bool LocalTime(std::time_t Seconds, std::tm& Time) { return localtime_r(&Seconds, &Time) != nullptr; }

bool UtcTime(std::time_t Seconds, std::tm& Time) { return gmtime_r(&Seconds, &Time) != nullptr; }

}  // namespace platform
