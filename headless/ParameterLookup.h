// Turns what a user types ("Edge Smooth=0.3", "Material=Glass") into a parameter index and the
// float a host sends for it.
#pragma once

#include "headless/PluginDescription.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrk::headless {

struct ParameterAssignment {
    uint32_t index = 0;
    float value = 0.0f;
};

// Exact parameter name first, then exact display name. Null and *error set when neither matches.
const ParameterInfo* FindParameter(const std::vector<ParameterInfo>& table, std::string_view name,
                                   std::string* error);

// A finite decimal number, or for an option parameter the exact label of one of its options
// (giving that option's value). Null and *error set otherwise.
std::optional<float> ParseParameterValue(const ParameterInfo& parameter, std::string_view text, std::string* error);

// "Name=value", split at the first '='.
std::optional<ParameterAssignment> ResolveParameterAssignment(const std::vector<ParameterInfo>& table,
                                                              std::string_view assignment, std::string* error);

}  // namespace vrk::headless
