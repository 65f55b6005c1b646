#include "platform/LocalTime.h"

namespace vrk::platform {

// localtime_s takes its arguments in the reverse order and returns zero on success.
bool LocalCalendarTime(std::time_t t, std::tm* out) { return localtime_s(out, &t) == 0; }

}  // namespace vrk::platform
