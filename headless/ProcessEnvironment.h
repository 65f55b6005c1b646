// A variable put into this process's environment, for plugins loaded afterwards to read.
#pragma once

namespace vrk::headless {

// Sets or replaces `name`; false when the system refuses (no memory, a name with '=').
bool SetProcessEnvironmentVariable(const char* name, const char* value);

}  // namespace vrk::headless
