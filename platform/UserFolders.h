// The user's folders and the path form of the platform.
#pragma once

#include <optional>
#include <string>

namespace vrk::platform {

// The folder separator of paths built by hand: "\\" on Windows, "/" elsewhere.
const char* PathSeparator();

// The user's Documents folder in UTF-8, without a trailing separator; empty when unknown.
// Windows asks the shell (SHGetFolderPathW, loaded from shell32 at run time); Linux takes the
// user-dirs setting XDG_DOCUMENTS_DIR, else $HOME/Documents (absolute paths only). Looks up
// afresh on every call: callers cache.
std::string DocumentsFolder();

// An environment variable's value in UTF-8 (read as wide text on Windows); nothing when unset.
std::optional<std::string> EnvironmentValue(const char* name);

}  // namespace vrk::platform
