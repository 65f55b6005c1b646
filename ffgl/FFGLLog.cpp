#include "ffgl/FFGLLog.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "platform/DebugChannel.h"

namespace {
std::atomic<FFLogFunc> g_hostLog{nullptr};
}

void SetHostLogCallback(FFLogFunc log) { g_hostLog.store(log); }
FFLogFunc GetHostLogCallback() { return g_hostLog.load(); }

void LogMessage(const char* prefix, const char* message) {
    std::string line = std::string(prefix ? prefix : "") + (message ? message : "");
    if (line.empty() || line.back() != '\n') line += '\n';
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    vrk::platform::WriteDebugChannel(line.c_str());
}
