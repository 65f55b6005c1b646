#include "platform/Environment.h"

#include <windows.h>

namespace vrk::platform {

bool EnvironmentVariableExists(const char* name) {
    // A variable set to the empty string reports length 0 with no error.
    SetLastError(ERROR_SUCCESS);
    char probe[1];
    const DWORD n = GetEnvironmentVariableA(name, probe, sizeof probe);
    return n > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
}

}  // namespace vrk::platform
