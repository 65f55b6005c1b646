// What the GL tests share: one headless context for the test process, and plugin sessions
// driven through the headless host exactly as a VJ host drives them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "headless/GLContext.h"
#include "headless/HostDriver.h"
#include "headless/PluginLibrary.h"

namespace vrk::test {

// The process's context, made current; null (with the reason) when this machine has none.
headless::GLContext* TestContext(std::string* whyNot = nullptr);

// Destroys `old` (current, as a host may without deinitialising its plugins) and makes new
// contexts until one gets its address, as drivers often give it again. Null, with the test
// context current again, when none of 64 does.
std::unique_ptr<headless::GLContext> ContextAtDestroyedAddress(std::unique_ptr<headless::GLContext> old);

inline std::string PluginPath(const char* name) {
#if defined(_WIN32)
    return std::string(VRK_PLUGIN_DIR) + "/" + name + ".dll";
#else
    return std::string(VRK_PLUGIN_DIR) + "/" + name + ".so";
#endif
}

// A loaded plugin with a started host. The host checks GL state around every call.
struct PluginSession {
    std::unique_ptr<headless::PluginLibrary> library;
    std::unique_ptr<headless::HostDriver> host;

    // Fails the calling test (ASSERT-style) through *ok when anything cannot be set up.
    static std::unique_ptr<PluginSession> Open(const char* plugin, const headless::HostSettings& settings);
    ~PluginSession();
    FFPlugMainFunc PlugMain() const { return library->PlugMain(); }
    // Every state violation so far, one per line; empty when the contract held.
    std::string ViolationReport() const;
};

#define VRK_REQUIRE_GL()                              \
    do {                                              \
        std::string whyNot;                           \
        if (!vrk::test::TestContext(&whyNot)) {       \
            GTEST_SKIP() << whyNot;                   \
        }                                             \
    } while (0)

}  // namespace vrk::test
