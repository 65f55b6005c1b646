// Where the plugin's messages go: standard output, the debugger channel and the host's log
// function (given through SetLogCallback), which is the only one a VJ sees in the host.
#pragma once

#include "ffgl/FFGLAbi.h"

void SetHostLogCallback(FFLogFunc log);
FFLogFunc GetHostLogCallback();

// Writes prefix + message + newline to standard output and the debugger channel, and hands
// prefix + message (no trailing newline: a host's log is line by line) to the host's log
// function as a writable copy, on the calling thread. Call it with no lock held: a host may
// call back into the plugin from its log function. Never throws.
void LogMessage(const char* prefix, const char* message) noexcept;
