// What a host learns about a plugin before rendering with it: its identity and parameter table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vrk::headless {

struct PluginIdentity {
    std::string uniqueId;   // the 4 id characters
    std::string name;       // up to 16 characters
    uint32_t type = 0;      // 0 effect, 1 source, 2 mixer
    uint32_t apiMajor = 0;
    uint32_t apiMinor = 0;
    bool hasExtendedInfo = false;
    uint32_t pluginMajor = 0;
    uint32_t pluginMinor = 0;
    std::string description;
    std::string about;
};

struct ParameterOption {
    std::string label;
    float value = 0.0f;  // what the host sends to select it
};

struct ParameterInfo {
    uint32_t index = 0;
    std::string name;
    std::string displayName;  // empty when the plugin does not give one
    uint32_t type = 0;
    float defaultValue = 0.0f;   // for every type but text and file
    std::string defaultText;     // for text and file parameters
    bool hasRange = false;
    float rangeMin = 0.0f;
    float rangeMax = 1.0f;
    std::vector<ParameterOption> options;  // the elements of an option parameter
    std::string group;  // the heading a host shows it under; empty for none
};

const char* PluginTypeName(uint32_t type);
// The inputs a host passes each frame: 0 to a source, 2 to a mixer, 1 to an effect (and to a
// type no one knows, as hosts treat it).
uint32_t InputCountOf(uint32_t type);
// "2 inputs", "1 input", "no input".
std::string InputCountText(uint32_t type);
// "mixer, 2 inputs": how a host drives a plugin of this type.
std::string DrivenAsText(uint32_t type);
const char* ParameterTypeName(uint32_t type);
bool IsTextParameterType(uint32_t type);

}  // namespace vrk::headless
