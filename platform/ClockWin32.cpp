#include "platform/Clock.h"

#include <windows.h>

namespace vrk::platform {

int64_t RealTimeNanoseconds() {
    FILETIME ft;
    GetSystemTimePreciseAsFileTime(&ft);
    // FILETIME counts 100 ns ticks since 1601; shift to 1970.
    const int64_t ticks = (int64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return (ticks - 116444736000000000LL) * 100;
}

}  // namespace vrk::platform
