#include "ffgl/GLProcAddress.h"

#include <EGL/egl.h>
#include <dlfcn.h>

namespace {
// GLX is looked up at run time so that an EGL-only process never needs libGLX.
using GlxGetProcAddressFn = GLProc (*)(const unsigned char*);
GlxGetProcAddressFn GlxGetProcAddress() {
    static const GlxGetProcAddressFn fn =
        reinterpret_cast<GlxGetProcAddressFn>(dlsym(RTLD_DEFAULT, "glXGetProcAddressARB"));
    return fn;
}
}  // namespace

// The context's own library answers: EGL for an EGL context, GLX otherwise.
GLProc GetGLProcAddress(const char* name) {
    if (eglGetCurrentContext() != EGL_NO_CONTEXT) return reinterpret_cast<GLProc>(eglGetProcAddress(name));
    if (GlxGetProcAddressFn glx = GlxGetProcAddress()) return glx(reinterpret_cast<const unsigned char*>(name));
    return nullptr;
}
