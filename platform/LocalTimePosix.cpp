#include "platform/LocalTime.h"

namespace vrk::platform {

// localtime_r fills the caller's tm and returns null when the conversion fails.
bool LocalCalendarTime(std::time_t t, std::tm* out) { return localtime_r(&t, out) != nullptr; }

}  // namespace vrk::platform
