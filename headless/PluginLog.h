// The log function the host gives every plugin that exports SetLogCallback, and what plugins sent
// through it. The function carries no context, so one process-wide receiver takes every plugin's
// texts in arrival order; a HostDriver takes them after each of its calls and names the call
// they came from. Texts may arrive on any thread.
#pragma once

#include "ffgl/FFGLAbi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vrk::headless {

// One text a plugin sent to the host's log.
struct PluginLogLine {
    uint64_t frame = 0;  // 1-based frame of the call it came from; 0 outside the frame loop
    std::string call;    // "instantiate (18)", or "between calls"
    std::string text;
};

// The host's log function, as handed to SetLogCallback. Copies the text (at most
// kMaxPluginLogText bytes of it) and returns; never throws into the plugin.
FFLogFunc HostLogFunction();
inline constexpr size_t kMaxPluginLogText = 64 * 1024;

// The texts received since the last take, oldest first.
std::vector<std::string> TakePluginLogTexts();

}  // namespace vrk::headless
