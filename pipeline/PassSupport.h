// What every framework pass shares: the one way a pass gets its programs (queued for the
// program cache, which builds them a step at a time over the frames, so a host call never
// waits for a whole set), and texture-unit binding that leaves each used unit empty again.
#pragma once

#include <GL/glew.h>

#include <initializer_list>

#include "ffgl/ffglex/FFGLShader.h"
#include "pipeline/TextureUnits.h"

namespace pipeline {

// Queues a program of these two stages, unless it is queued or built already. False only
// without a current context.
bool QueueProgram(ffglex::FFGLShader& program, const char* vertex, const char* fragment);
// A framework pass's program: the plain quad vertex stage with the given fragment text.
bool QueueQuadProgram(ffglex::FFGLShader& program, const char* fragment);

// Whether a program can draw or is known never to (its pass is then off); one still queued is
// put first in line and answers false.
bool Settled(ffglex::FFGLShader& program);
// Whether all are settled; each one is asked, so every queued one is put first in line.
template <typename... Programs>
bool AllSettled(Programs&... programs) {
    bool all = true;
    ((all = Settled(programs) && all), ...);
    return all;
}

// A program its pass needs only in some frames, queued the first time one does: true once it
// is built. A program that failed stays failed, and its pass off, until the pass releases it.
bool ReadyOnNeed(ffglex::FFGLShader& program, const char* fragment);

// Binds a texture on a unit; leaves that unit active.
inline void BindUnit(GLuint unit, GLuint texture) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, texture);
}

// Empties the units and makes unit 0 active again.
inline void UnbindUnits(std::initializer_list<GLuint> units) {
    for (GLuint unit : units) BindUnit(unit, 0);
    glActiveTexture(GL_TEXTURE0);
}

}  // namespace pipeline
