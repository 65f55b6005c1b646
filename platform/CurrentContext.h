// The identity of the GL context current on this thread: the key of every per-context pool.
#pragma once

namespace vrk::platform {

// Null when no context is current. EGL or GLX on Linux, WGL on Windows.
void* CurrentGLContextKey();

}  // namespace vrk::platform
