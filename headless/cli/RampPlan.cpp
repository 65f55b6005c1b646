/*
 * Turns ramp settings into a parameter index and two end values, then gives a ramp's value on any
 * frame by straight-line interpolation. Parameters with options snap that value to the nearest
 * option value.
 */
#include "headless/cli/RampPlan.h"

#include "headless/ParameterLookup.h"

#include <cmath>

namespace vrk::headless::cli {

std::optional<std::vector<Ramp>> ResolveRamps(const std::vector<ParameterInfo>& table,
                                              const std::vector<RampSetting>& settings, std::string* error) {
    std::vector<Ramp> ramps;
    for (const RampSetting& setting : settings) {
        // The first setting that fails stops the whole resolve; the lookup and parse calls fill in
        // *error.
        const ParameterInfo* parameter = FindParameter(table, setting.name, error);
        if (parameter == nullptr) return std::nullopt;
        const std::optional<float> from = ParseParameterValue(*parameter, setting.from, error);
        if (!from) return std::nullopt;
        const std::optional<float> to = ParseParameterValue(*parameter, setting.to, error);
        if (!to) return std::nullopt;
        Ramp ramp{parameter->index, *from, *to, {}};
        for (const ParameterOption& option : parameter->options) ramp.steps.push_back(option.value);
        ramps.push_back(std::move(ramp));
    }
    return ramps;
}

float RampValueAt(const Ramp& ramp, uint64_t frame, uint64_t frames) {
    // The last frame, and any clip of 0 or 1 frames, returns `to` itself, so rounding never leaves
    // the end short.
    if (frames <= 1 || frame + 1 >= frames) return ramp.to;
    // t runs from 0 on frame 0 to 1 on frame frames-1. From 0.2 to 1.0 over 5 frames, frame 2
    // gives t 0.5 and a value of 0.6.
    const double t = static_cast<double>(frame) / static_cast<double>(frames - 1);
    const float value = static_cast<float>(ramp.from + (static_cast<double>(ramp.to) - ramp.from) * t);
    if (ramp.steps.empty()) return value;
    // Picks the option value nearest the straight-line value. On a tie the earlier option wins,
    // because the comparison is strict.
    float nearest = ramp.steps.front();
    for (float step : ramp.steps)
        if (std::fabs(step - value) < std::fabs(nearest - value)) nearest = step;
    return nearest;
}

}  // namespace vrk::headless::cli
