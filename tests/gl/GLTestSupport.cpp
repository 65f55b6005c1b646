/*
 * Keeps one headless GL context for the whole test process and opens plugin sessions that load a
 * plugin library and start a headless host driver on its entry point. TestContext creates the
 * context lazily on its first call and makes it current on each call that has one.
 * ContextAtDestroyedAddress and failed attempts fall back on it to leave a known context current.
 */
#include "tests/gl/GLTestSupport.h"

#include "platform/CurrentContext.h"

namespace vrk::test {

headless::GLContext* TestContext(std::string* whyNot) {
    // Both are function statics, so creation runs once and later callers still get the first
    // failure's reason.
    static std::string error;
    static std::unique_ptr<headless::GLContext> context = headless::GLContext::Create(&error);
    if (!context && whyNot) *whyNot = "no OpenGL context: " + error;
    if (context) context->MakeCurrent();
    return context.get();
}

std::unique_ptr<headless::GLContext> ContextAtDestroyedAddress(std::unique_ptr<headless::GLContext> old) {
    // Read while `old` is still current, so this is the key a replacement has to match.
    const void* address = platform::CurrentGLContextKey();
    // Not current any more, so its memory is free at once.
    old->ReleaseCurrent();
    old.reset();
    std::string error;
    // Stops at a failed creation or after 64 misses; each miss is released and then destroyed as
    // `next` leaves scope.
    for (int attempt = 0; attempt < 64; ++attempt) {
        auto next = headless::GLContext::Create(&error);
        if (!next) break;
        if (platform::CurrentGLContextKey() == address) return next;
        next->ReleaseCurrent();
    }
    // Makes the shared test context current again before reporting no match.
    TestContext();
    return nullptr;
}

std::unique_ptr<PluginSession> PluginSession::Open(const char* plugin, const headless::HostSettings& settings) {
    auto session = std::make_unique<PluginSession>();
    std::string error;
    session->library = headless::PluginLibrary::Load(PluginPath(plugin), &error);
    if (!session->library) {
        ADD_FAILURE() << error;
        return nullptr;
    }
    session->host = std::make_unique<headless::HostDriver>(session->library->PlugMain());
    // Our plugins restore exactly what they found, so they are held to the perturbed state.
    headless::HostSettings strict = settings;
    // Overrides any stateMode the caller passed.
    strict.stateMode = headless::HostStateMode::Perturbed;
    if (!session->host->Start(strict, &error)) {
        ADD_FAILURE() << error;
        return nullptr;
    }
    return session;
}

PluginSession::~PluginSession() {
    // Stops and drops the host in the body, before the library member is destroyed and unloaded.
    if (host) host->Stop();
    host.reset();
}

std::string PluginSession::ViolationReport() const {
    std::string report;
    // Uses `host` unchecked; Open only returns sessions whose host started.
    for (const auto& v : host->Violations()) report += v.ToString() + "\n";
    return report;
}

}  // namespace vrk::test
