// A loaded FFGL plugin library. Only plugMain is resolved: it is all a host needs to drive one.
#pragma once

#include "ffgl/FFGLAbi.h"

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
    const std::string& Path() const { return path_; }

private:
    PluginLibrary(void* handle, FFPlugMainFunc plugMain, std::string path)
        : handle_(handle), plugMain_(plugMain), path_(std::move(path)) {}

    void* handle_;
    FFPlugMainFunc plugMain_;
    std::string path_;
};

}  // namespace vrk::headless
