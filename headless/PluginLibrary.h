// A loaded FFGL plugin library: plugMain, all a host needs to drive one, and SetLogCallback,
// which a plugin may leave out. A plugin that exports it is given the host's log function
// (PluginLog.h) as soon as it is loaded, before its first plugMain call, as hosts do.
#pragma once

#include "ffgl/FFGLAbi.h"
#include "headless/PluginLog.h"

#include <memory>
#include <string>
#include <utility>

namespace vrk::headless {

class PluginLibrary {
public:
    // Loads the library at `path`. On failure returns null and sets *error to one line naming the
    // path and the cause: file missing, not loadable (with the loader's text), or no plugMain.
    static std::unique_ptr<PluginLibrary> Load(const std::string& path, std::string* error);

    ~PluginLibrary();  // unloads the library: no call into it may be running or follow
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    FFPlugMainFunc PlugMain() const { return plugMain_; }
    // Whether the plugin exports SetLogCallback, and so was given the host's log function.
    bool TakesHostLog() const { return setLogCallback_ != nullptr; }
    const std::string& Path() const { return path_; }

private:
    PluginLibrary(void* handle, FFPlugMainFunc plugMain, FFSetLogCallbackFunc setLogCallback, std::string path)
        : handle_(handle), plugMain_(plugMain), setLogCallback_(setLogCallback), path_(std::move(path)) {
        if (setLogCallback_ != nullptr) setLogCallback_(HostLogFunction());
    }

    void* handle_;
    FFPlugMainFunc plugMain_;
    FFSetLogCallbackFunc setLogCallback_;
    std::string path_;
};

}  // namespace vrk::headless
