#include "platform/UserFolders.h"

#include <cstdlib>

namespace vrk::platform {

const char* PathSeparator() { return "/"; }

std::optional<std::string> EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

std::string DocumentsFolder() {
    // As the XDG base-directory rules say, a relative path is no setting at all: it would point
    // into whatever folder the host runs in.
    const auto absolute = [](const std::optional<std::string>& p) { return p && !p->empty() && (*p)[0] == '/'; };
    if (auto xdg = EnvironmentValue("XDG_DOCUMENTS_DIR"); absolute(xdg)) return *xdg;
    if (auto home = EnvironmentValue("HOME"); absolute(home)) return *home + "/Documents";
    return {};
}

}  // namespace vrk::platform
