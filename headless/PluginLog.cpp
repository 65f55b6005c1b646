#include "headless/PluginLog.h"

#include <cstring>
#include <mutex>

namespace vrk::headless {
namespace {

std::mutex g_mutex;
std::vector<std::string> g_pending;

void ReceivePluginLog(char* text) {
    if (text == nullptr) return;
    try {
        // Bounded: a text without its terminating zero must not send the host through memory.
        const void* end = std::memchr(text, '\0', kMaxPluginLogText);
        const size_t length = end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - text) : kMaxPluginLogText;
        std::string copy(text, length);
        std::lock_guard lock(g_mutex);
        g_pending.push_back(std::move(copy));
    } catch (...) {
        // Out of memory: the text is lost, the plugin's call goes on.
    }
}

}  // namespace

FFLogFunc HostLogFunction() { return &ReceivePluginLog; }

std::vector<std::string> TakePluginLogTexts() {
    std::lock_guard lock(g_mutex);
    std::vector<std::string> taken;
    taken.swap(g_pending);
    return taken;
}

}  // namespace vrk::headless
