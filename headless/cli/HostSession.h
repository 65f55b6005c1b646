// Everything a vrkhost command needs before talking to a plugin: its own GL context, the loaded
// library and a started HostDriver. Closing stops the driver while the context still exists.
#pragma once

#include "headless/GLContext.h"
#include "headless/HostDriver.h"
#include "headless/PluginLibrary.h"

#include <memory>
#include <string>

namespace vrk::headless::cli {

class HostSession {
public:
    // One error line on failure: no GL context, plugin missing or unloadable, initialise refused.
    static std::unique_ptr<HostSession> Open(const std::string& pluginPath, const HostSettings& settings,
                                             std::string* error);
    ~HostSession();  // the session owns its context, so stopping here is safe
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    HostDriver& Driver() { return *driver_; }
    const std::string& PluginPath() const { return library_->Path(); }
    bool TakesHostLog() const { return library_->TakesHostLog(); }
    // Deinstantiates and deinitialises the plugin; done by the destructor if not called.
    void Close();

private:
    HostSession() = default;

    std::unique_ptr<GLContext> context_;
    std::unique_ptr<PluginLibrary> library_;
    std::unique_ptr<HostDriver> driver_;
};

}  // namespace vrk::headless::cli
