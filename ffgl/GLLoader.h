// Loads the OpenGL entry points the plugin calls, once per process, and tells whether the
// current context is one the plugin can run in.
#pragma once

#include <span>

// True when every entry point the plugin calls beyond OpenGL 1.1 was found. The first
// attempt's result is kept for the process. Call only with a GL context current.
bool LoadGLEntryPointsOnce();

// Whether the current context is OpenGL 4.1 or later, which every program of the plugin
// declares. Makes no GL call but glGetString.
bool CurrentContextRunsGL41();

// The names LoadGLEntryPointsOnce resolves ("glCreateShader", ...).
std::span<const char* const> LoadedGLEntryPointNames();
