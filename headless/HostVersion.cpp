/*
 * Returns VRKHOST_VERSION, a macro the build defines.
 */
#include "headless/HostVersion.h"

namespace vrk::headless {

const char* HostVersion() { return VRKHOST_VERSION; }

}  // namespace vrk::headless
