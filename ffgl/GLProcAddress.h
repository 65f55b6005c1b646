// The address of a GL entry point in the current context, as the platform's GL library gives
// it out: eglGetProcAddress or glXGetProcAddressARB on Linux, wglGetProcAddress on Windows.
#pragma once

using GLProc = void (*)();

// Null when the platform does not know the name.
GLProc GetGLProcAddress(const char* name);
