// Reads a plugin's identity and parameter table through its function codes, as a host's
// parameter panel does.
#pragma once

#include "headless/PluginCaller.h"
#include "headless/PluginDescription.h"

#include <optional>
#include <string>
#include <vector>

namespace vrk::headless {

// Codes 0 and 13. Null when code 0 fails.
std::optional<PluginIdentity> ReadPluginIdentity(PluginCaller& caller);

// Codes 4, 5, 51, 50, 15, 6, 41, 31, 35, 36 for every index. `instance` may be null; some plugins
// only answer display names for an instance.
std::vector<ParameterInfo> ReadParameterTable(PluginCaller& caller, FFInstanceID instance);

}  // namespace vrk::headless
