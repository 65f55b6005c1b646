#include "headless/ProcessEnvironment.h"

#include <windows.h>

#include <stdlib.h>

namespace vrk::headless {

bool SetProcessEnvironmentVariable(const char* name, const char* value) {
    // Both copies: a plugin may read the system's block (GetEnvironmentVariable) or the C run
    // time's table through getenv, and a C run time shared with this program copied that table
    // when the program started.
    return _putenv_s(name, value) == 0 && SetEnvironmentVariableA(name, value) != 0;
}

}  // namespace vrk::headless
