#include "ffgl/GLProcAddress.h"

#include <windows.h>

#include <cstdint>

GLProc GetGLProcAddress(const char* name) {
    const PROC proc = wglGetProcAddress(name);
    // Some drivers answer 1, 2, 3 or -1 for a name they do not know instead of null.
    const intptr_t value = reinterpret_cast<intptr_t>(proc);
    if (value >= -1 && value <= 3) return nullptr;
    return reinterpret_cast<GLProc>(proc);
}
