#include "platform/DebugChannel.h"

namespace vrk::platform {

// Linux has no debugger channel; standard output carries the same messages.
void WriteDebugChannel(const char*) {}

}  // namespace vrk::platform
