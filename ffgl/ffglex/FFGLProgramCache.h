// Programs built once per GL context and source set, shared by every instance that asks for
// the same sources, and deleted when the last user releases them.
#pragma once

#include <GL/glew.h>

#include <string>

namespace ffglex {

// Compiles and links (or reuses) the program for these sources in the current context.
// Empty geometry source: no geometry stage. Build errors are logged with the stage prefix.
// Returns 0 on failure or when no context is current.
GLuint AcquireProgram(const std::string& vertex, const std::string& geometry, const std::string& fragment);

// Drops one reference; the last one deletes the program, if its context is the current one.
void ReleaseProgram(GLuint program);

// Number of programs held for the current context (for leak checks).
size_t CachedProgramCount();

}  // namespace ffglex
