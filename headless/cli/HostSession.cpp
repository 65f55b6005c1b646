#include "headless/cli/HostSession.h"

namespace vrk::headless::cli {

std::unique_ptr<HostSession> HostSession::Open(const std::string& pluginPath, const HostSettings& settings,
                                               std::string* error) {
    std::unique_ptr<HostSession> session(new HostSession());
    // Load first: a wrong path is the commonest mistake and needs no GL to report.
    session->library_ = PluginLibrary::Load(pluginPath, error);
    if (!session->library_) return nullptr;
    std::string contextError;
    session->context_ = GLContext::Create(&contextError);
    if (!session->context_) {
        *error = "no OpenGL context: " + contextError;
        return nullptr;
    }
    session->driver_ = std::make_unique<HostDriver>(session->library_->PlugMain());
    if (!session->driver_->Start(settings, error)) return nullptr;  // the destructor stops it
    return session;
}

HostSession::~HostSession() { Close(); }

void HostSession::Close() {
    if (driver_ && context_) {
        context_->MakeCurrent();
        driver_->Stop();
    }
}

}  // namespace vrk::headless::cli
