/*
 * Answers the calling thread's current WGL context handle as the key, or null when none is
 * current.
 */
#include "platform/CurrentContext.h"

#include <windows.h>

namespace vrk::platform {

void* CurrentGLContextKey() { return wglGetCurrentContext(); }

}  // namespace vrk::platform
