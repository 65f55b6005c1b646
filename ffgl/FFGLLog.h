// Where the plugin's messages go: standard output and the debugger channel. The host's log
// function is only kept, never called: a host may log from another thread or not at all.
#pragma once

#include "ffgl/FFGLAbi.h"

void SetHostLogCallback(FFLogFunc log);
FFLogFunc GetHostLogCallback();

// Writes prefix + message + newline to standard output and the debugger channel.
void LogMessage(const char* prefix, const char* message);
