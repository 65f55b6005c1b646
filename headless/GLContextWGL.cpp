// WGL context for the headless host on Windows: a hidden window supplies the device context,
// a throwaway legacy context loads wglCreateContextAttribsARB, which makes the 4.1 core one.
#include "GLContext.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <GL/glew.h>
#include <GL/wglew.h>

#include <cstdio>

namespace vrk::headless {
namespace {

constexpr wchar_t kWindowClass[] = L"VrkHeadlessGL";

std::string WithLastError(const char* what) {
    char line[160];
    std::snprintf(line, sizeof line, "%s failed (Windows error %lu)", what, GetLastError());
    return line;
}

bool RegisterWindowClass(HINSTANCE instance) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_OWNDC;  // a private DC: the one GetDC returns keeps its pixel format for the window's life
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = instance;
    wc.lpszClassName = kWindowClass;
    // Several contexts may exist in one process; the class is shared and never unregistered.
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

class WGLContext final : public GLContext {
public:
    ~WGLContext() override {
        if (context_) {
            if (wglGetCurrentContext() == context_) wglMakeCurrent(nullptr, nullptr);
            wglDeleteContext(context_);
        }
        if (dc_) ReleaseDC(window_, dc_);
        if (window_) DestroyWindow(window_);
    }

    bool Init(std::string* error) {
        HINSTANCE instance = GetModuleHandleW(nullptr);
        if (!RegisterWindowClass(instance)) return Fail(error, WithLastError("RegisterClassExW"));
        // Never shown: the host renders into its own framebuffers only.
        window_ = CreateWindowExW(0, kWindowClass, L"vrkhost", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN |
                                  WS_CLIPSIBLINGS, 0, 0, 64, 64, nullptr, nullptr, instance, nullptr);
        if (!window_) return Fail(error, WithLastError("CreateWindowExW"));
        dc_ = GetDC(window_);
        if (!dc_) return Fail(error, WithLastError("GetDC"));

        PIXELFORMATDESCRIPTOR pfd{};
        pfd.nSize = sizeof pfd;
        pfd.nVersion = 1;
        pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
        pfd.iPixelType = PFD_TYPE_RGBA;
        pfd.cColorBits = 32;
        pfd.cAlphaBits = 8;
        pfd.cDepthBits = 24;
        pfd.cStencilBits = 8;
        pfd.iLayerType = PFD_MAIN_PLANE;
        int format = ChoosePixelFormat(dc_, &pfd);
        if (format == 0) return Fail(error, WithLastError("ChoosePixelFormat"));
        if (!SetPixelFormat(dc_, format, &pfd)) return Fail(error, WithLastError("SetPixelFormat"));

        // wglGetProcAddress answers only with a context current, so a legacy one comes first.
        HGLRC legacy = wglCreateContext(dc_);
        if (!legacy) return Fail(error, WithLastError("wglCreateContext"));
        if (!wglMakeCurrent(dc_, legacy)) {
            std::string message = WithLastError("wglMakeCurrent (legacy context)");
            wglDeleteContext(legacy);
            return Fail(error, message);
        }
        auto createContextAttribs = reinterpret_cast<PFNWGLCREATECONTEXTATTRIBSARBPROC>(
            reinterpret_cast<void*>(wglGetProcAddress("wglCreateContextAttribsARB")));
        if (createContextAttribs) {
            const int attributes[] = {
                WGL_CONTEXT_MAJOR_VERSION_ARB, 4,
                WGL_CONTEXT_MINOR_VERSION_ARB, 1,
                WGL_CONTEXT_PROFILE_MASK_ARB, WGL_CONTEXT_CORE_PROFILE_BIT_ARB,
                0,
            };
            context_ = createContextAttribs(dc_, nullptr, attributes);
        }
        std::string createError = createContextAttribs ? WithLastError("wglCreateContextAttribsARB (4.1 core)")
                                                       : "the driver has no wglCreateContextAttribsARB";
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(legacy);
        if (!context_) return Fail(error, createError);

        if (!MakeCurrent()) return Fail(error, WithLastError("wglMakeCurrent"));
        // Core profiles hide entry points from GLEW's extension-string probe unless it loads all.
        glewExperimental = GL_TRUE;
        GLenum glew = glewInit();
        if (glew != GLEW_OK) {
            return Fail(error, std::string("glewInit failed: ") +
                                   reinterpret_cast<const char*>(glewGetErrorString(glew)));
        }
        return true;
    }

    bool MakeCurrent() override { return wglMakeCurrent(dc_, context_) != FALSE; }
    void ReleaseCurrent() override { wglMakeCurrent(nullptr, nullptr); }
    const char* PlatformName() const override { return "WGL"; }

private:
    static bool Fail(std::string* error, const std::string& message) {
        if (error) *error = message;
        return false;
    }

    HWND window_ = nullptr;
    HDC dc_ = nullptr;
    HGLRC context_ = nullptr;
};

}  // namespace

std::unique_ptr<GLContext> GLContext::Create(std::string* error) {
    auto context = std::make_unique<WGLContext>();
    if (!context->Init(error)) return nullptr;
    return context;
}

}  // namespace vrk::headless
