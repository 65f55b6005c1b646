// Where a host at a steady tempo is in the bar at a given time: 4 beats per bar, phase 0..1.
#pragma once

#include <cmath>

namespace vrk::headless {

inline constexpr double kBeatsPerBar = 4.0;

inline float BarPhaseAt(double seconds, double bpm) {
    const double bars = seconds * bpm / 60.0 / kBeatsPerBar;
    const float phase = static_cast<float>(bars - std::floor(bars));
    return phase < 1.0f ? phase : 0.0f;  // a phase just below 1 can round up to 1 as a float
}

}  // namespace vrk::headless
