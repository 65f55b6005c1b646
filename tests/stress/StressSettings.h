// Sizes of the soak and leak runs. The test suite runs them at these defaults; a longer run
// sets the environment variable named beside each (see README).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

namespace vrk::test {

inline uint64_t StressCount(const char* variable, uint64_t fallback) {
    const char* text = std::getenv(variable);
    if (text == nullptr || *text == '\0') return fallback;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    return (end != nullptr && *end == '\0' && value > 0) ? value : fallback;
}

}  // namespace vrk::test
