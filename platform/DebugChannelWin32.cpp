/*
 * Forwards each text unchanged to OutputDebugStringA, the Windows debugger output channel.
 */
#include "platform/DebugChannel.h"

#include <windows.h>

namespace vrk::platform {

void WriteDebugChannel(const char* text) { OutputDebugStringA(text); }

}  // namespace vrk::platform
