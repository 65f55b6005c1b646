// Parameters automated over a clip: "--ramp Length=0.2:1.0" moves Length from 0.2 on the first
// frame to exactly 1.0 on the last, in a straight line. Option parameters step through their
// options' values instead (each end may be a label).
#pragma once

#include "headless/PluginDescription.h"
#include "headless/cli/CommandLine.h"

#include <optional>
#include <string>
#include <vector>

namespace vrk::headless::cli {

struct Ramp {
    uint32_t index = 0;
    float from = 0.0f, to = 0.0f;
    std::vector<float> steps;  // option values, for option parameters: the ramp snaps to them
};

// Null and *error set on an unknown parameter or an end that is neither a number nor a label.
std::optional<std::vector<Ramp>> ResolveRamps(const std::vector<ParameterInfo>& table,
                                              const std::vector<RampSetting>& settings, std::string* error);

// The value on frame `frame` (0-based) of `frames`.
float RampValueAt(const Ramp& ramp, uint64_t frame, uint64_t frames);

}  // namespace vrk::headless::cli
