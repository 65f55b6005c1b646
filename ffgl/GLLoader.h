// Loads the OpenGL entry points through GLEW, once per process.
#pragma once

// True when the entry points are loaded. The first attempt's result is kept for the process.
// Call only with a GL context current.
bool LoadGLEntryPointsOnce();
