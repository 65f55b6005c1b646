#include "platform/CurrentContext.h"

#include <EGL/egl.h>
#include <dlfcn.h>

namespace vrk::platform {

namespace {
// GLX is looked up at run time so that an EGL-only process never needs libGLX.
using GetCurrentContextFn = void* (*)();
GetCurrentContextFn GlxGetCurrentContext() {
    static const GetCurrentContextFn fn =
        reinterpret_cast<GetCurrentContextFn>(dlsym(RTLD_DEFAULT, "glXGetCurrentContext"));
    return fn;
}
}  // namespace

void* CurrentGLContextKey() {
    if (EGLContext egl = eglGetCurrentContext(); egl != EGL_NO_CONTEXT) return egl;
    if (GetCurrentContextFn glx = GlxGetCurrentContext()) return glx();
    return nullptr;
}

}  // namespace vrk::platform
