// What the GL benchmarks share: the headless context, made current on first use, and where the
// built plugins are.
#pragma once

#include <memory>
#include <string>

#include "headless/GLContext.h"

namespace vrk::bench {

// Null when this machine gives no context.
inline headless::GLContext* Context() {
    static std::string error;
    static std::unique_ptr<headless::GLContext> context = headless::GLContext::Create(&error);
    return context.get();
}

#if defined(VRK_PLUGIN_DIR)
inline std::string PluginPath(const std::string& name) {
#if defined(_WIN32)
    return std::string(VRK_PLUGIN_DIR) + "/" + name + ".dll";
#else
    return std::string(VRK_PLUGIN_DIR) + "/" + name + ".so";
#endif
}
#endif

}  // namespace vrk::bench
