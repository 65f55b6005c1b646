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

void LogMessage(const char* prefix, const char* message) noexcept {
    try {
        std::string text = std::string(prefix ? prefix : "") + (message ? message : "");
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        const std::string line = text + '\n';
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
        vrk::platform::WriteDebugChannel(line.c_str());
        // The host gets its own copy: it may write into the text it is handed.
        if (FFLogFunc log = g_hostLog.load()) log(text.data());
    } catch (...) {
        // A message that cannot be made is lost; the host's call goes on.
    }
}
