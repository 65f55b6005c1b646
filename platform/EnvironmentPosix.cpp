/*
 * A variable set to the empty string still counts as existing, since getenv then returns a
 * non-null pointer.
 */
#include "platform/Environment.h"

#include <cstdlib>

namespace vrk::platform {

bool EnvironmentVariableExists(const char* name) { return std::getenv(name) != nullptr; }

}  // namespace vrk::platform
