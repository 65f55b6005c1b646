// The headless host's own OpenGL context: 4.1 core or newer, no window on screen.
// One implementation per platform (EGL surfaceless on Linux, WGL on a hidden window on Windows).
#pragma once

#include <memory>
#include <string>

namespace vrk::headless {

class GLContext {
public:
    virtual ~GLContext() = default;
    // Makes the context current on the calling thread; false if the platform refuses.
    virtual bool MakeCurrent() = 0;
    // Detaches any context from the calling thread (used to test plugins without a context).
    virtual void ReleaseCurrent() = 0;
    // "EGL", "WGL": for messages.
    virtual const char* PlatformName() const = 0;

    // Creates a context and makes it current, loading GL entry points for the host's own use.
    // On failure returns null and sets *error to one line.
    static std::unique_ptr<GLContext> Create(std::string* error);
};

}  // namespace vrk::headless
