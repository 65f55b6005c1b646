/*
 * Passes the pair to setenv, overwriting any existing value.
 */
#include "headless/ProcessEnvironment.h"

#include <cstdlib>

namespace vrk::headless {

bool SetProcessEnvironmentVariable(const char* name, const char* value) { return setenv(name, value, 1) == 0; }

}  // namespace vrk::headless
