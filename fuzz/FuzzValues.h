// Values the fuzz targets send where a host would send a number: the awkward floats (NaN,
// infinities, huge, negative zero) and parameter indices both near the table and anywhere.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <limits>

namespace vrk::fuzz {

inline float AnyFloat(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 6)) {
        case 0: return std::numeric_limits<float>::quiet_NaN();
        case 1: return std::numeric_limits<float>::infinity();
        case 2: return -std::numeric_limits<float>::infinity();
        case 3: return 1e30f;
        case 4: return float(in.ConsumeIntegralInRange<int>(-3, 40));
        default: return in.ConsumeFloatingPoint<float>();
    }
}

inline double AnyTime(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 4)) {
        case 0: return std::numeric_limits<double>::quiet_NaN();
        case 1: return std::numeric_limits<double>::infinity();
        case 2: return -1e300;
        default: return in.ConsumeFloatingPoint<double>();
    }
}

inline uint32_t AnyIndex(FuzzedDataProvider& in) {
    return in.ConsumeBool() ? in.ConsumeIntegralInRange<uint32_t>(0, 40) : in.ConsumeIntegral<uint32_t>();
}

}  // namespace vrk::fuzz
