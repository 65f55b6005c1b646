// PluginLibrary on POSIX systems: dlopen / dlsym.
#include "headless/PluginLibrary.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace vrk::headless {

std::unique_ptr<PluginLibrary> PluginLibrary::Load(const std::string& path, std::string* error) {
    std::error_code ec;
    // Taking an error_code keeps a missing or unreadable path from throwing; any such path, and a
    // directory, counts as not found.
    if (!std::filesystem::is_regular_file(path, ec)) {
        *error = "plugin file not found: " + path;
        return nullptr;
    }
    // A bare file name would make dlopen search the library path instead of opening this file.
    const std::string absolute = std::filesystem::absolute(path, ec).string();
    // Clears any earlier loader error, so the dlerror read after a failed dlopen describes this
    // load only.
    dlerror();
    // RTLD_NOW binds every symbol at load, so a missing dependency fails here and not at a later
    // call; RTLD_LOCAL keeps this plugin's symbols out of other libraries' lookups.
    void* handle = dlopen(absolute.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        *error = "cannot load plugin " + path + ": " + (reason != nullptr ? reason : "unknown reason");
        return nullptr;
    }
    void* symbol = dlsym(handle, "plugMain");
    if (symbol == nullptr) {
        // Unloads before reporting, so a rejected file is left loaded nowhere.
        dlclose(handle);
        *error = "not an FFGL plugin: " + path + " exports no plugMain";
        return nullptr;
    }
    return std::unique_ptr<PluginLibrary>(new PluginLibrary(handle, reinterpret_cast<FFPlugMainFunc>(symbol),
                                                            reinterpret_cast<FFSetLogCallbackFunc>(dlsym(handle, "SetLogCallback")),
                                                            path));
}

PluginLibrary::~PluginLibrary() { dlclose(handle_); }

}  // namespace vrk::headless
