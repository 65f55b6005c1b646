#include "platform/MonotonicClock.h"

#include <windows.h>

namespace vrk::platform {

int64_t MonotonicNanoseconds() {
    static const int64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return int64_t(f.QuadPart);
    }();
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    // Whole seconds and the remainder apart, so that the product cannot overflow.
    const int64_t c = count.QuadPart;
    return (c / frequency) * 1000000000 + (c % frequency) * 1000000000 / frequency;
}

}  // namespace vrk::platform
