// The debugger output channel (a debugger or DebugView on Windows; nothing elsewhere).
#pragma once

namespace vrk::platform {

void WriteDebugChannel(const char* text);

}  // namespace vrk::platform
