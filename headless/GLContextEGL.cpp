// GLContext on Linux: Mesa's surfaceless EGL platform, so no X server or window is needed.
#include "headless/GLContext.h"

#include <GL/glew.h>
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace vrk::headless {
namespace {

// Every EGLDisplay for the surfaceless platform is the same handle, so eglTerminate may only run
// when the last context of the process goes away.
int g_liveDisplays = 0;

// Matches name only as a whole space-separated word: in "EGL_KHR_foo_bar EGL_KHR_foo" the first
// hit fails endsWord, the search resumes past it, and the second, at the end of the list, matches.
bool HasExtension(const char* list, const char* name) {
    if (list == nullptr) return false;
    const size_t length = std::strlen(name);
    for (const char* p = std::strstr(list, name); p != nullptr; p = std::strstr(p + length, name)) {
        const bool startsWord = p == list || p[-1] == ' ';
        const bool endsWord = p[length] == '\0' || p[length] == ' ';
        if (startsWord && endsWord) return true;
    }
    return false;
}

std::string EglErrorLine(const char* what) {
    char code[16];
    // eglGetError reports the calling thread's last EGL error, so this must run straight after the
    // failing call.
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
    return std::string(what) + " failed (EGL error " + code + ")";
}

// GLEW as Debian builds it also initialises GLX and answers GLEW_ERROR_NO_GLX_DISPLAY on an EGL
// context, but only after every core entry point is loaded; a non-null core function tells.
bool LoadGLEntryPoints(std::string* error) {
    // Loads every entry point by name instead of only those the extension string lists.
    glewExperimental = GL_TRUE;
    const GLenum result = glewInit();
    bool loaded = result == GLEW_OK;
#if !defined(_WIN32)
    if (result == GLEW_ERROR_NO_GLX_DISPLAY) loaded = glCreateShader != nullptr;
#endif
    // glewInit may leave GL_INVALID_ENUM behind from probing the extension string.
    while (loaded && glGetError() != GL_NO_ERROR) {
    }
    if (!loaded) *error = "GLEW could not load the OpenGL entry points (glewInit answered " + std::to_string(result) + ")";
    return loaded;
}

class GLContextEGL final : public GLContext {
public:
    GLContextEGL(EGLDisplay display, EGLContext context) : display_(display), context_(context) {}
    // The context is detached from this thread before being destroyed, and the display is
    // terminated only when the counter Create raised falls to zero.
    ~GLContextEGL() override {
        if (eglGetCurrentContext() == context_) eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display_, context_);
        if (--g_liveDisplays == 0) eglTerminate(display_);
    }
    // Binding no surfaces is allowed because CreateCoreContext required
    // EGL_KHR_surfaceless_context.
    bool MakeCurrent() override { return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE; }
    void ReleaseCurrent() override { eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }
    const char* PlatformName() const override { return "EGL"; }

private:
    EGLDisplay display_;
    EGLContext context_;
};

EGLDisplay OpenSurfacelessDisplay(std::string* error) {
    // Client extensions are queried with EGL_NO_DISPLAY; the platform entry point is itself an
    // extension, so it is fetched through eglGetProcAddress.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        *error = "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless missing; is Mesa's libegl-mesa0 installed?)";
        return EGL_NO_DISPLAY;
    }
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr) {
        *error = "EGL lacks eglGetPlatformDisplayEXT";
        return EGL_NO_DISPLAY;
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) {
        *error = EglErrorLine("eglGetPlatformDisplayEXT(surfaceless)");
        return EGL_NO_DISPLAY;
    }
    if (eglInitialize(display, nullptr, nullptr) != EGL_TRUE) {
        *error = EglErrorLine("eglInitialize");
        return EGL_NO_DISPLAY;
    }
    return display;
}

EGLContext CreateCoreContext(EGLDisplay display, std::string* error) {
    if (!HasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context")) {
        *error = "EGL display lacks EGL_KHR_surfaceless_context";
        return EGL_NO_CONTEXT;
    }
    // Selects desktop OpenGL instead of OpenGL ES for the calling thread before a config is chosen
    // and the context created.
    if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) {
        *error = EglErrorLine("eglBindAPI(EGL_OPENGL_API)");
        return EGL_NO_CONTEXT;
    }
    // Surface type 0 matches every config: the context never gets a surface.
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, 0, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    // Only one config is requested; the first that EGL returns is used.
    if (eglChooseConfig(display, configAttributes, &config, 1, &configCount) != EGL_TRUE || configCount < 1) {
        *error = "EGL offers no config for desktop OpenGL";
        return EGL_NO_CONTEXT;
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4,
                                        EGL_CONTEXT_MINOR_VERSION, 1,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                        EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) *error = EglErrorLine("eglCreateContext(OpenGL 4.1 core)");
    return context;
}

}  // namespace

std::unique_ptr<GLContext> GLContext::Create(std::string* error) {
    std::string ignored;
    // A null error pointer is allowed; messages then go to a local string that is discarded.
    if (error == nullptr) error = &ignored;
    EGLDisplay display = OpenSurfacelessDisplay(error);
    if (display == EGL_NO_DISPLAY) return nullptr;
    // Counted as soon as the display is initialised, so every failure below undoes it exactly
    // once.
    ++g_liveDisplays;
    EGLContext context = CreateCoreContext(display, error);
    if (context == EGL_NO_CONTEXT) {
        if (--g_liveDisplays == 0) eglTerminate(display);
        return nullptr;
    }
    auto result = std::make_unique<GLContextEGL>(display, context);
    // From here on failures just return: result's destructor destroys the context and drops the
    // count.
    if (!result->MakeCurrent()) {
        *error = EglErrorLine("eglMakeCurrent(surfaceless)");
        return nullptr;
    }
    // GLEW needs a current context, which is why it runs only after MakeCurrent succeeds.
    if (!LoadGLEntryPoints(error)) return nullptr;
    return result;
}

}  // namespace vrk::headless
