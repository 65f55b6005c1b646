// Calendar time in the user's time zone.
#pragma once

#include <ctime>

namespace vrk::platform {

// The thread-safe form of localtime on each platform; false when the time cannot be converted.
bool LocalCalendarTime(std::time_t t, std::tm* out);

}  // namespace vrk::platform
