#include "ffgl/GLLoader.h"

#include <GL/glew.h>

#include <mutex>

bool LoadGLEntryPointsOnce() {
    static std::once_flag once;
    static bool loaded = false;
    std::call_once(once, [] {
        glewExperimental = GL_TRUE;  // core profiles need it for GLEW to load everything
        const GLenum result = glewInit();
#if defined(_WIN32)
        loaded = result == GLEW_OK;
#else
        // On an EGL context GLEW loads every core entry point and then fails its GLX part with
        // GLEW_ERROR_NO_GLX_DISPLAY; the load counts once a core entry point is really there.
        loaded = (result == GLEW_OK || result == GLEW_ERROR_NO_GLX_DISPLAY) && glCreateShader != nullptr &&
                 glGenVertexArrays != nullptr;
#endif
        // GLEW's probing can leave an error flag behind; the host must not see it.
        for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
        }
    });
    return loaded;
}
